#pragma once
// The online-map access gate: asked before every online-map action.

#include "draxel/host_app.h"

// True when online maps may be used now. The first call in the process asks the user's
// consent (unless "EXPERT" is 5 or more); after a refusal only a call from the map dialog's
// page (fromDialog) allows online maps again, for the rest of the process. With checkSignIn,
// and always on the first call, the user must be signed in to the host's cloud account; the
// host's sign-in is started once when not. signedOut, when given, is set to whether a needed
// sign-in did not succeed. A sign-in started for the dialog's page belongs over dialogWindow (its
// caller knows the window); any other sign-in over the main window. Main thread only.
bool canUseOnlineMaps(bool checkSignIn, bool* signedOut, bool fromDialog, KvWindowHandle dialogWindow = nullptr);

// Forgets what the gate decided: its flags belong to one load of the module (init).
void resetAccessGate();
