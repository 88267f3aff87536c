// The resource library's menus, line by line (a popup owns the deeper lines after it).

#include <cwchar>
#include <iterator>

#include "draxel/resource_format.h"

namespace {

// The status-bar item's menu: one popup holding the balloon-notification switch.
constexpr KvResMenuItem kTrayMenu[] = {
    {0, 0, L"Geographic Location", nullptr, nullptr, 0, 0},
    {1, 2594, L"Display &Balloon Notifications", nullptr, nullptr, 0, 0},
};

// The context menu of map-image objects. The module enables the online items (0, 1 and 3 of
// the map-image popup) and carries out the type and resolution items itself, by position:
// types aerial, road, hybrid; resolutions finer, fine, optimal, coarse.
constexpr KvResMenuItem kMapImageMenu[] = {
    {0, 0, L"Map Image", L"PM_GEOMAPIMAGE_MAP_IMAGE", nullptr, 0, 0},
    {1, 2701, L"&Update Map Image", nullptr, L"_GEOMAPIMAGEUPDATE", 2711, 0},
    {1, 0, L"Map &Type", L"PM_GEOMAPIMAGE_TYPE", nullptr, 0, 0},
    {2, 2702, L"&Aerial", nullptr, nullptr, 2712, 0},
    {2, 2703, L"&Road", nullptr, nullptr, 2713, 0},
    {2, 2704, L"&Hybrid", nullptr, nullptr, 2714, 0},
    {1, 0, nullptr, nullptr, nullptr, 0, kKvResMenuSeparator},
    {1, 0, L"&Resolution", L"PM_GEOMAPIMAGE_RESOLUTION", nullptr, 0, 0},
    {2, 2705, L"Fi&ner", nullptr, nullptr, 0, 0},
    {2, 2706, L"&Fine", nullptr, nullptr, 0, 0},
    {2, 2707, L"&Optimal", nullptr, nullptr, 0, 0},
    {2, 2708, L"&Coarse", nullptr, nullptr, 0, 0},
};

struct MenuEntry {
    unsigned id;
    const wchar_t* name;
    const KvResMenuItem* lines;
    int count;
};

constexpr MenuEntry kMenus[] = {
    {2593, nullptr, kTrayMenu, static_cast<int>(std::size(kTrayMenu))},
    {2700, L"CONTEXT_MENU_GEOMAPIMAGE", kMapImageMenu, static_cast<int>(std::size(kMapImageMenu))},
};

int answer(const MenuEntry* m, const KvResMenuItem** items) {
    if (items) *items = m ? m->lines : nullptr;
    return m ? m->count : 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int kvresFindMenu(unsigned id, const KvResMenuItem** items) {
    for (const MenuEntry& m : kMenus)
        if (m.id == id) return answer(&m, items);
    return answer(nullptr, items);
}

extern "C" __attribute__((visibility("default"))) int kvresFindNamedMenu(const wchar_t* name,
                                                                         const KvResMenuItem** items) {
    for (const MenuEntry& m : kMenus)
        if (name && m.name && std::wcscmp(m.name, name) == 0) return answer(&m, items);
    return answer(nullptr, items);
}
