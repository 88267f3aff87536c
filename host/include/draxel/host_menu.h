#pragma once
// Host menu objects: one loads a named menu of a resource library, or attaches to a menu it
// does not own, for the length of one call. A menu it loaded is destroyed with it unless it
// was detached first (the caller then destroys it with kvDestroyMenu).

#include "draxel/resources.h"

class DRAXEL_API MvHostMenu {
public:
    MvHostMenu() = default;
    ~MvHostMenu();
    MvHostMenu(const MvHostMenu&) = delete;
    MvHostMenu& operator=(const MvHostMenu&) = delete;

    // Loads the menu of that name; false when the library has none. A menu held before is let
    // go first.
    bool load(void* resourceLibrary, const KvString& name);
    bool attach(KvMenu* menu);
    KvMenu* detach();
    KvMenu* handle() const { return m_menu; }

    // The popup of that name anywhere in the menu; null when none.
    KvMenu* getSubMenu(const KvString& name) const;
    // Items of the menu itself; -1 without a menu.
    int getMenuItemCount() const;
    // The item at the position (byPosition) or the command with that id (here or deeper).
    bool enableItem(unsigned item, bool enable, bool byPosition);
    bool checkItem(unsigned item, bool check, bool byPosition);
    // The id of the command at the position; 0 for a popup, a separator or no item.
    unsigned getMenuItemID(int position) const;
    // The command text of the command with that id; false when there is none.
    bool getMenuItemCommandString(unsigned id, KvString& text) const;

private:
    void release();
    KvMenu* m_menu = nullptr;
    bool m_owned = false;
};
