#pragma once
// Testing API of the host's cloud sign-in.

#include "draxel/kv_core.h"

namespace draxel_testing {

// Whether the user is signed in to the host's cloud account (no at the start of a host).
DRAXEL_API void setSignedIn(bool signedIn);
DRAXEL_API bool signedIn();
// How many times a sign-in was started (WebServicesUIManager::Login).
DRAXEL_API int loginCalls();

}  // namespace draxel_testing
