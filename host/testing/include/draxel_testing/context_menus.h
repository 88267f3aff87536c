#pragma once
// Testing API of object context menus: the user right-clicks an object and chooses an item.

#include <optional>
#include <vector>

#include "draxel/db.h"

namespace draxel_testing {

struct ObjectMenuItemRecord {
    unsigned id = 0;  // 0 for a popup or a separator
    KvString text;    // as the menu holds it, with its '&'
    int level = 0;    // 0 for the menu's own items, 1 for those of its popups, ...
    bool popup = false;
    bool separator = false;
    bool enabled = true;
    bool checked = false;
    KvString command;
    unsigned icon = 0;
};
struct ObjectMenuRecord {
    KvDbObjectId object;
    KvString className;  // the class the context is attached to
    std::vector<KvDbObjectId> selection;  // handed to the context
    std::vector<ObjectMenuItemRecord> items;  // in order, popups followed by their items
};

// The user right-clicks the object: it joins the pick-first selection (replacing it unless it
// was already selected), the context attached to its class (or the nearest parent class) is
// asked for the menu, and the menu shows. Nothing when the object is not in the current
// drawing, erased, or no context answers a menu.
DRAXEL_API std::optional<ObjectMenuRecord> showObjectContextMenu(KvDbObjectId object);
// The user chooses an item of the menu shown last, by its id or by its text (without '&',
// without regard to case): the context is told. False when no menu is shown, no command item
// matches, the item is disabled, or its context was detached meanwhile. The menu is gone
// afterwards either way.
DRAXEL_API bool chooseContextMenuItem(const KvString& idOrText);
// Every menu shown, in order.
DRAXEL_API std::vector<ObjectMenuRecord> objectMenusShown();
// The objects of the current drawing (not erased) whose class has a context menu, oldest first.
DRAXEL_API std::vector<KvDbObjectId> objectsWithContextMenu();
DRAXEL_API size_t objectContextMenuCount();

// Menus loaded from resource libraries (kvLoadMenu) since the process began, and those of them
// not destroyed yet.
DRAXEL_API size_t menusLoaded();
DRAXEL_API size_t menusHeld();

}  // namespace draxel_testing
