#pragma once
// The host's file dialog from a script (.file) or, with nothing queued, on the terminal.

namespace draxel_cli {
class Session;
void addFileDirectives(Session& session);
}  // namespace draxel_cli
