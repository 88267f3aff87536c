// The resource library's menus, line by line (a popup owns the deeper lines after it).

#include <iterator>

#include "draxel/resource_format.h"

namespace {

// The status-bar item's menu: one popup holding the balloon-notification switch.
constexpr KvResMenuItem kTrayMenu[] = {
    {0, 0, L"Geographic Location"},
    {1, 2594, L"Display &Balloon Notifications"},
};

struct MenuEntry {
    unsigned id;
    const KvResMenuItem* lines;
    int count;
};

constexpr MenuEntry kMenus[] = {
    {2593, kTrayMenu, static_cast<int>(std::size(kTrayMenu))},
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int kvresFindMenu(unsigned id, const KvResMenuItem** items) {
    for (const MenuEntry& m : kMenus) {
        if (m.id != id) continue;
        if (items) *items = m.lines;
        return m.count;
    }
    if (items) *items = nullptr;
    return 0;
}
