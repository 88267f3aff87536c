#pragma once
// Host internals of object context menus: the menu the user opens on an object, the item
// chosen, what was shown, and the objects that have one.

#include <cstddef>
#include <optional>
#include <vector>

#include "draxel/db.h"

namespace draxel_host {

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

std::optional<ObjectMenuRecord> showObjectContextMenu(KvDbObjectId object);
bool chooseContextMenuItem(const KvString& idOrText);
std::vector<ObjectMenuRecord> objectMenusShown();
std::vector<KvDbObjectId> objectsWithContextMenu();
size_t objectContextMenuCount();

}  // namespace draxel_host
