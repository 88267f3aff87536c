// Icons and menus read from a resource library through its exported lookups.

#include "draxel/resources.h"

#include "draxel/resource_format.h"
#include "platform/dynlib.h"

// Turns icon and menu tables, reached through lookup functions a resource library exports, into
// objects the caller owns, and lets menus be searched and changed afterwards. A load resolves the
// export, asks it for the record and copies that into a KvIcon or a KvMenu tree, giving null when
// a step fails. Searches and changes by id or name walk the tree recursively, while the positional
// ones touch one level. Top-level menus are also entered in a mutex-guarded registry until
// kvDestroyMenu removes them, which is what the testing counters read.
KvIcon::KvIcon(int width, int height, std::vector<uint32_t> pixels)
    : m_width(width), m_height(height), m_pixels(std::move(pixels)) {}

// The caller owns the result and gives it back through kvDestroyIcon. The pixels are copied, so
// the icon does not point into the library's table.
KvIconHandle kvLoadIcon(void* resourceLibrary, unsigned id) {
    using FindIcon = const KvResIcon* (*)(unsigned);
    auto find = resourceLibrary ? reinterpret_cast<FindIcon>(platform::findSymbol(resourceLibrary, "kvresFindIcon"))
                                : nullptr;
    const KvResIcon* icon = find ? find(id) : nullptr;
    if (!icon || icon->width <= 0 || icon->height <= 0 || !icon->pixels) return nullptr;
    // Both sides are widened before multiplying, so a large icon cannot overflow int.
    const size_t count = static_cast<size_t>(icon->width) * static_cast<size_t>(icon->height);
    return new KvIcon(icon->width, icon->height, std::vector<uint32_t>(icon->pixels, icon->pixels + count));
}

void kvDestroyIcon(KvIconHandle icon) { delete icon; }

// Null means either a position past the end or an item that opens no submenu.
KvMenu* KvMenu::subMenu(size_t position) const {
    return position < m_items.size() ? m_items[position].subMenu.get() : nullptr;
}

bool KvMenu::checkItem(unsigned id, bool checked) {
    bool found = false;
    for (Item& item : m_items) {
        // The recursive call stands before "|| found" so that short-circuiting cannot skip it:
        // with id 5 both in an earlier popup and in a later one, both items are changed.
        if (item.subMenu) found = item.subMenu->checkItem(id, checked) || found;
        if (id != 0 && item.id == id) {
            item.checked = checked;
            found = true;
        }
    }
    return found;
}

bool KvMenu::isChecked(unsigned id) const {
    for (const Item& item : m_items) {
        // A match on this level settles the answer, but a false from a submenu may just mean the
        // id is not there, so the search goes on.
        if (id != 0 && item.id == id) return item.checked;
        if (item.subMenu && item.subMenu->isChecked(id)) return true;
    }
    return false;
}

KvMenu::Item& KvMenu::append(Item item) { return m_items.emplace_back(std::move(item)); }

KvMenu* kvLoadMenu(void* resourceLibrary, unsigned id) {
    using FindMenu = int (*)(unsigned, const KvResMenuItem**);
    auto find = resourceLibrary ? reinterpret_cast<FindMenu>(platform::findSymbol(resourceLibrary, "kvresFindMenu"))
                                : nullptr;
    const KvResMenuItem* lines = nullptr;
    const int count = find ? find(id, &lines) : 0;
    if (count <= 0 || !lines) return nullptr;
    auto menu = std::make_unique<KvMenu>();
    // The open popups, outermost first: a line of level n goes into the n-th.
    std::vector<KvMenu*> open{menu.get()};
    for (int i = 0; i < count; ++i) {
        const KvResMenuItem& line = lines[i];
        // A line deeper than any open popup would have no owner: the menu is malformed.
        if (line.level < 0 || static_cast<size_t>(line.level) >= open.size()) return nullptr;
        open.resize(static_cast<size_t>(line.level) + 1);
        KvMenu::Item item;
        item.id = line.id;
        item.text = line.text ? line.text : L"";
        if (line.id == 0) item.subMenu = std::make_unique<KvMenu>();
        KvMenu::Item& added = open.back()->append(std::move(item));
        if (added.subMenu) open.push_back(added.subMenu.get());
    }
    return menu.release();
}

void kvDestroyMenu(KvMenu* menu) { delete menu; }
