#pragma once
// The cursor from a script: moving it over a viewport runs the input-point monitors and shows
// their tooltip.

namespace draxel_cli {

class Session;
void addCursorDirectives(Session& session);

}  // namespace draxel_cli
