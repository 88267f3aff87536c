#pragma once
// What the drawing holds of its place on Earth, printed for a script to look at.

namespace draxel_cli {
class Session;
void addLocationDirectives(Session& session);
}  // namespace draxel_cli
