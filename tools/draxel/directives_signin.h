#pragma once
// The host's cloud sign-in from a script: the user signs in or out, how the sign-ins the host
// starts end, and whether the host offers online services at all.

namespace draxel_cli {
class Session;
void addSignInDirectives(Session& session);
}  // namespace draxel_cli
