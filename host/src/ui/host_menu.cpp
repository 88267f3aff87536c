// Host menu objects over the menus of resource libraries.

#include "draxel/host_menu.h"

MvHostMenu::~MvHostMenu() { release(); }

void MvHostMenu::release() {
    if (m_owned) kvDestroyMenu(m_menu);
    m_menu = nullptr;
    m_owned = false;
}

bool MvHostMenu::load(void* resourceLibrary, const KvString& name) {
    release();
    m_menu = kvLoadMenu(resourceLibrary, name);
    m_owned = m_menu != nullptr;
    return m_menu != nullptr;
}

bool MvHostMenu::attach(KvMenu* menu) {
    release();
    m_menu = menu;
    return menu != nullptr;
}

KvMenu* MvHostMenu::detach() {
    KvMenu* menu = m_menu;
    m_menu = nullptr;
    m_owned = false;
    return menu;
}

KvMenu* MvHostMenu::getSubMenu(const KvString& name) const { return m_menu ? m_menu->findSubMenu(name) : nullptr; }

int MvHostMenu::getMenuItemCount() const { return m_menu ? static_cast<int>(m_menu->itemCount()) : -1; }

bool MvHostMenu::enableItem(unsigned item, bool enable, bool byPosition) {
    if (!m_menu) return false;
    return byPosition ? m_menu->enableItemAt(item, enable) : m_menu->enableItem(item, enable);
}

bool MvHostMenu::checkItem(unsigned item, bool check, bool byPosition) {
    if (!m_menu) return false;
    return byPosition ? m_menu->checkItemAt(item, check) : m_menu->checkItem(item, check);
}

unsigned MvHostMenu::getMenuItemID(int position) const {
    if (!m_menu || position < 0 || static_cast<size_t>(position) >= m_menu->itemCount()) return 0;
    return m_menu->item(static_cast<size_t>(position)).id;
}

bool MvHostMenu::getMenuItemCommandString(unsigned id, KvString& text) const {
    const KvMenu::Item* item = m_menu ? m_menu->findItem(id) : nullptr;
    if (!item) return false;
    text = item->command;
    return true;
}
