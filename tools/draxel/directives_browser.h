#pragma once
// Directives of the command-line host for the page of the host's browser (the map dialog's).

namespace draxel_cli {

class Session;

// ".page ..." acts in the page as a user would. While a dialog runs headless, the script's
// next lines run inside its loop.
void addBrowserDirectives(Session& session);

}  // namespace draxel_cli
