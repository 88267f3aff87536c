#pragma once
// Icons and menus of a resource library, loaded by id from the library handle the caller
// gives (the module passes its own resource library), copied into host objects that the
// caller destroys.

#include <cstdint>
#include <memory>
#include <vector>

#include "draxel/kv_core.h"

// An icon: straight-alpha BGRA pixels, row 0 at the top.
class DRAXEL_API KvIcon {
public:
    KvIcon(int width, int height, std::vector<uint32_t> pixels);
    int width() const { return m_width; }
    int height() const { return m_height; }
    const std::vector<uint32_t>& pixels() const { return m_pixels; }

private:
    int m_width, m_height;
    std::vector<uint32_t> m_pixels;
};
using KvIconHandle = KvIcon*;

// The icon of that id at the resource's own size; null when the library has none.
DRAXEL_API KvIconHandle kvLoadIcon(void* resourceLibrary, unsigned id);
DRAXEL_API void kvDestroyIcon(KvIconHandle icon);

// A menu: items in order, each a command (an id), a popup with a submenu or a separator.
class DRAXEL_API KvMenu {
public:
    struct Item {
        unsigned id = 0;  // 0 for a popup or a separator
        KvString text;
        bool checked = false;
        bool enabled = true;
        bool separator = false;
        KvString name;     // a popup's name, by which host menus find it
        KvString command;  // the command text the item sends when chosen
        unsigned icon = 0;  // icon id in the menu's resource library; 0 for none
        std::unique_ptr<KvMenu> subMenu;
    };

    size_t itemCount() const { return m_items.size(); }
    const Item& item(size_t position) const { return m_items.at(position); }
    // The submenu of the popup at the position; null when there is none.
    KvMenu* subMenu(size_t position) const;
    // The submenu of the popup of that name, here or deeper (first found in order); null
    // when there is none.
    KvMenu* findSubMenu(const KvString& name) const;
    // The command item with that id, here or in a submenu; null when there is none.
    const Item* findItem(unsigned id) const;
    // Sets or clears the check mark of the command with that id, here or in a submenu;
    // answers whether there is one.
    bool checkItem(unsigned id, bool checked);
    bool isChecked(unsigned id) const;
    // The same by position in this menu; false for a position past the end.
    bool checkItemAt(size_t position, bool checked);
    bool enableItemAt(size_t position, bool enabled);
    // Enables or disables the command with that id, here or in a submenu.
    bool enableItem(unsigned id, bool enabled);

    Item& append(Item item);

private:
    std::vector<Item> m_items;
};

// The menu of that id or that name; null when the library has none (or it is malformed).
DRAXEL_API KvMenu* kvLoadMenu(void* resourceLibrary, unsigned id);
DRAXEL_API KvMenu* kvLoadMenu(void* resourceLibrary, const KvString& name);
DRAXEL_API void kvDestroyMenu(KvMenu* menu);
