#pragma once
// Testing API of the host's cloud sign-in.

#include <cstddef>
#include <vector>

#include "draxel/host_app.h"
#include "draxel/kv_core.h"

namespace draxel_testing {

// Whether the user is signed in to the host's cloud account (no at the start of a host);
// setting it tells no observer.
DRAXEL_API void setSignedIn(bool signedIn);
DRAXEL_API bool signedIn();
// The user signs in or out by themselves: the observers are told. False (and nothing told)
// when the user already was so.
DRAXEL_API bool userSignsIn();
DRAXEL_API bool userSignsOut();
// How the sign-ins the host starts end from now on (WebServicesUIManager::Login and
// LogIntoCloudService): signed in (the default) or not.
DRAXEL_API void setSignInSucceeds(bool succeeds);
// Whether the host offers online services (IsCloudSupported; yes unless set).
DRAXEL_API void setCloudSupported(bool supported);
// Whether the web-services module brings its sign-in manager (yes unless set); without one
// GetInstance answers null even while "QUILLON" is registered.
DRAXEL_API void setSignInManagerAvailable(bool available);
// How many times a sign-in was started through the manager (WebServicesUIManager::Login).
DRAXEL_API int loginCalls();
// The owner window of every LogIntoCloudService, in order.
DRAXEL_API std::vector<KvWindowHandle> cloudSignIns();
// How many times the manager was asked whether the user is signed in.
DRAXEL_API int loggedInQueries();
DRAXEL_API size_t signInObserverCount();

}  // namespace draxel_testing
