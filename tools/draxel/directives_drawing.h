#pragma once
// The drawing and the editor from a script: the block editor opens and closes, and a drawing
// is given a location without the module.

namespace draxel_cli {
class Session;
void addDrawingDirectives(Session& session);
}  // namespace draxel_cli
