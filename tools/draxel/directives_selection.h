#pragma once
// The pick-first selection from a script: the objects the user selects before a command.

namespace draxel_cli {
class Session;
void addSelectionDirectives(Session& session);
}  // namespace draxel_cli
