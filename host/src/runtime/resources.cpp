// Icons and menus read from a resource library through its exported lookups.

#include "draxel/resources.h"

#include <mutex>
#include <set>

#include "draxel/resource_format.h"
#include "resources_internal.h"
#include "platform/dynlib.h"

KvIcon::KvIcon(int width, int height, std::vector<uint32_t> pixels)
    : m_width(width), m_height(height), m_pixels(std::move(pixels)) {}

KvIconHandle kvLoadIcon(void* resourceLibrary, unsigned id) {
    using FindIcon = const KvResIcon* (*)(unsigned);
    auto find = resourceLibrary ? reinterpret_cast<FindIcon>(platform::findSymbol(resourceLibrary, "kvresFindIcon"))
                                : nullptr;
    const KvResIcon* icon = find ? find(id) : nullptr;
    if (!icon || icon->width <= 0 || icon->height <= 0 || !icon->pixels) return nullptr;
    const size_t count = static_cast<size_t>(icon->width) * static_cast<size_t>(icon->height);
    return new KvIcon(icon->width, icon->height, std::vector<uint32_t>(icon->pixels, icon->pixels + count));
}

void kvDestroyIcon(KvIconHandle icon) { delete icon; }

KvMenu* KvMenu::subMenu(size_t position) const {
    return position < m_items.size() ? m_items[position].subMenu.get() : nullptr;
}

bool KvMenu::checkItem(unsigned id, bool checked) {
    bool found = false;
    for (Item& item : m_items) {
        if (item.subMenu) found = item.subMenu->checkItem(id, checked) || found;
        if (id != 0 && item.id == id) {
            item.checked = checked;
            found = true;
        }
    }
    return found;
}

KvMenu* KvMenu::findSubMenu(const KvString& name) const {
    for (const Item& item : m_items) {
        if (!item.subMenu) continue;
        if (item.name == name) return item.subMenu.get();
        if (KvMenu* deeper = item.subMenu->findSubMenu(name)) return deeper;
    }
    return nullptr;
}

const KvMenu::Item* KvMenu::findItem(unsigned id) const {
    if (id == 0) return nullptr;
    for (const Item& item : m_items) {
        if (item.id == id) return &item;
        if (item.subMenu)
            if (const Item* deeper = item.subMenu->findItem(id)) return deeper;
    }
    return nullptr;
}

bool KvMenu::checkItemAt(size_t position, bool checked) {
    if (position >= m_items.size()) return false;
    m_items[position].checked = checked;
    return true;
}

bool KvMenu::enableItemAt(size_t position, bool enabled) {
    if (position >= m_items.size()) return false;
    m_items[position].enabled = enabled;
    return true;
}

bool KvMenu::enableItem(unsigned id, bool enabled) {
    bool found = false;
    for (Item& item : m_items) {
        if (item.subMenu) found = item.subMenu->enableItem(id, enabled) || found;
        if (id != 0 && item.id == id) {
            item.enabled = enabled;
            found = true;
        }
    }
    return found;
}

bool KvMenu::isChecked(unsigned id) const {
    for (const Item& item : m_items) {
        if (id != 0 && item.id == id) return item.checked;
        if (item.subMenu && item.subMenu->isChecked(id)) return true;
    }
    return false;
}

KvMenu::Item& KvMenu::append(Item item) { return m_items.emplace_back(std::move(item)); }

namespace {

// The menus handed out and not destroyed yet, so that tests see a menu that is never let go.
struct MenusHeld {
    std::mutex mutex;
    std::set<const KvMenu*> held;
    size_t loaded = 0;
};
MenusHeld& menusHeldState() {
    static MenusHeld m;
    return m;
}
KvMenu* handedOut(KvMenu* menu) {
    if (!menu) return nullptr;
    MenusHeld& m = menusHeldState();
    std::lock_guard lock(m.mutex);
    m.held.insert(menu);
    ++m.loaded;
    return menu;
}

KvMenu* buildMenu(const KvResMenuItem* lines, int count) {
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
        item.name = line.name ? line.name : L"";
        item.command = line.command ? line.command : L"";
        item.icon = line.icon;
        item.enabled = !(line.flags & kKvResMenuGrayed);
        item.checked = (line.flags & kKvResMenuChecked) != 0;
        item.separator = (line.flags & kKvResMenuSeparator) != 0;
        if (line.id == 0 && !item.separator) item.subMenu = std::make_unique<KvMenu>();
        KvMenu::Item& added = open.back()->append(std::move(item));
        if (added.subMenu) open.push_back(added.subMenu.get());
    }
    return menu.release();
}

}  // namespace

KvMenu* kvLoadMenu(void* resourceLibrary, unsigned id) {
    using FindMenu = int (*)(unsigned, const KvResMenuItem**);
    auto find = resourceLibrary ? reinterpret_cast<FindMenu>(platform::findSymbol(resourceLibrary, "kvresFindMenu"))
                                : nullptr;
    const KvResMenuItem* lines = nullptr;
    const int count = find ? find(id, &lines) : 0;
    return handedOut(buildMenu(lines, count));
}

KvMenu* kvLoadMenu(void* resourceLibrary, const KvString& name) {
    using FindMenu = int (*)(const wchar_t*, const KvResMenuItem**);
    auto find = resourceLibrary
                    ? reinterpret_cast<FindMenu>(platform::findSymbol(resourceLibrary, "kvresFindNamedMenu"))
                    : nullptr;
    const KvResMenuItem* lines = nullptr;
    const int count = find && !name.empty() ? find(name.c_str(), &lines) : 0;
    return handedOut(buildMenu(lines, count));
}

void kvDestroyMenu(KvMenu* menu) {
    {
        MenusHeld& m = menusHeldState();
        std::lock_guard lock(m.mutex);
        m.held.erase(menu);
    }
    delete menu;
}

namespace draxel_host {

size_t menusLoaded() {
    MenusHeld& m = menusHeldState();
    std::lock_guard lock(m.mutex);
    return m.loaded;
}
size_t menusHeld() {
    MenusHeld& m = menusHeldState();
    std::lock_guard lock(m.mutex);
    return m.held.size();
}

}  // namespace draxel_host
