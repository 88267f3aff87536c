#pragma once
// The online-map access gate: asked before every online-map action.

// True when online maps may be used now. signedOut, when given, tells whether a sign-in that
// was needed did not succeed; fromDialog marks the map dialog's page asking to use the map.
bool canUseOnlineMaps(bool checkSignIn, bool* signedOut, bool fromDialog);

// Whether the host offers online services at all.
bool hostSupportsOnlineServices();
