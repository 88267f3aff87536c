#pragma once
// Directives that change viewports, views and layouts, add lines and write pictures.

namespace draxel_cli {
class Session;
void addGraphicsDirectives(Session& session);
}  // namespace draxel_cli
