#pragma once
// Directives that drive the location sensor stand-in from a script.

namespace draxel_cli {
class Session;
void addSensingDirectives(Session& session);
}  // namespace draxel_cli
