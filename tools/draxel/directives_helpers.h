#pragma once
// Directives of the command-line host for task dialogs.

namespace draxel_cli {

class Session;

// ".dialog ID BUTTON" and ".dialog default BUTTON"; shown dialogs are echoed to the
// command line.
void addHelperDirectives(Session& session);

}  // namespace draxel_cli
