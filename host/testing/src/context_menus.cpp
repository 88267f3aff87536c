// The testing API of object context menus, and the count of the menus loaded from resource
// libraries.

#include "context_menus_internal.h"
#include "draxel_testing/context_menus.h"
#include "resources_internal.h"

namespace draxel_testing {

namespace {
// Converts the host's object menu records to the testing ones, and passes the other calls straight
// to the host. Showing a menu and listing the menus shown both go through recordOf, so a menu has
// the same form in either. The items stay a flat list in the host's order, each with its level, so
// nesting has to be read from the levels.
ObjectMenuRecord recordOf(const draxel_host::ObjectMenuRecord& m) {
    ObjectMenuRecord record{m.object, m.className, m.selection, {}};
    for (const auto& i : m.items)
        record.items.push_back({i.id, i.text, i.level, i.popup, i.separator, i.enabled, i.checked, i.command, i.icon});
    return record;
}
}  // namespace

std::optional<ObjectMenuRecord> showObjectContextMenu(KvDbObjectId object) {
    const std::optional<draxel_host::ObjectMenuRecord> shown = draxel_host::showObjectContextMenu(object);
    // No menu is reported as an empty optional, which differs from a menu that was shown with no
    // items.
    if (!shown) return std::nullopt;
    return recordOf(*shown);
}

bool chooseContextMenuItem(const KvString& idOrText) { return draxel_host::chooseContextMenuItem(idOrText); }

std::vector<ObjectMenuRecord> objectMenusShown() {
    std::vector<ObjectMenuRecord> out;
    for (const auto& m : draxel_host::objectMenusShown()) out.push_back(recordOf(m));
    return out;
}

std::vector<KvDbObjectId> objectsWithContextMenu() { return draxel_host::objectsWithContextMenu(); }
size_t objectContextMenuCount() { return draxel_host::objectContextMenuCount(); }

size_t menusLoaded() { return draxel_host::menusLoaded(); }
size_t menusHeld() { return draxel_host::menusHeld(); }

}  // namespace draxel_testing
