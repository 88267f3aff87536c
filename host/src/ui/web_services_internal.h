#pragma once
// Host internals of the cloud sign-in: the user signing in and out, and what the sign-in
// manager and its observers were asked.

#include <cstddef>
#include <vector>

#include "draxel/window_handle.h"

namespace draxel_host {

void setSignedIn(bool on);
bool signedIn();
int loginCalls();
bool userSignsIn();
bool userSignsOut();
void setSignInSucceeds(bool succeeds);
void setCloudSupported(bool supported);
void setSignInManagerAvailable(bool available);
std::vector<KvWindowHandle> cloudSignIns();
int loggedInQueries();
size_t signInObserverCount();

}  // namespace draxel_host
