#pragma once
// Directives of the command-line host for the map dialog and the page of the host's browser.

namespace draxel_cli {

class Session;

// ".map-dialog" runs the map dialog; ".page ..." acts in the page as a user would. While a
// dialog runs headless, the script's next lines run inside its loop.
void addBrowserDirectives(Session& session);

}  // namespace draxel_cli
