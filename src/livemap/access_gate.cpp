#include "livemap/access_gate.h"

// The gate, its consent notice and the host's cloud services come with the live map. Until
// then online maps are not allowed: the map dialog stays usable offline, with typed
// coordinates.
bool canUseOnlineMaps(bool, bool* signedOut, bool) {
    if (signedOut) *signedOut = false;
    return false;
}

bool hostSupportsOnlineServices() { return false; }
