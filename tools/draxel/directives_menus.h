#pragma once
// Object context menus and the in-place text editor from a script: the user right-clicks an
// object, chooses an item, and types (or cancels) a text.

namespace draxel_cli {
class Session;
void addMenuDirectives(Session& session);
}  // namespace draxel_cli
