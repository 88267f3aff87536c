#pragma once
// The status bar from a script: balloons are printed as they open, and closed by the user,
// by their time running out or by a click on their link.

namespace draxel_cli {
class Session;
void addStatusBarDirectives(Session& session);
}  // namespace draxel_cli
