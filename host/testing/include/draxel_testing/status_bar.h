#pragma once
// Testing API of the application status bar: its tray items, their open balloons and context
// menus, as the user would see and answer them.

#include <functional>
#include <vector>

#include "draxel/kv_core.h"

namespace draxel_testing {

struct TrayItemRecord {
    KvString name;
    KvString toolTip;
    int iconWidth = 0;  // 0 without an icon
    int iconHeight = 0;
};
// The tray items on the status bar, in the order they were added.
DRAXEL_API std::vector<TrayItemRecord> trayItems();

struct BalloonRecord {
    KvString item;  // the tray item's name
    int iconType = 0;
    KvString title;
    KvString text;
    KvString link;  // empty for none
};
// The open balloons, oldest first.
DRAXEL_API std::vector<BalloonRecord> openBalloons();
// Closes the newest open balloon as the user would (3), by its time running out (4) or by a
// click on its link (5), and tells its callback; false when none is open.
DRAXEL_API bool closeBalloon(int result);
// Called with every balloon as it opens (the command-line host prints them).
DRAXEL_API void setBalloonShownHook(std::function<void(const BalloonRecord&)> hook);
// Makes CloseAllBubbleWindows fail (and close nothing) while set.
DRAXEL_API void setCloseBalloonsFails(bool fails);

// Clicks the tray item of that name: the button goes down, the item is clicked. False when no
// item of that name is on the status bar.
DRAXEL_API bool clickTrayItem(const KvString& name, unsigned flags = 0x1, int x = 0, int y = 0);

// The next context menu answers this command id (0: dismissed); without an answer a menu is
// dismissed.
DRAXEL_API void answerNextContextMenu(unsigned id);
struct MenuItemRecord {
    unsigned id = 0;  // 0 for a popup
    KvString text;
    bool checked = false;
    int level = 0;  // 0 for the menu's own items, 1 for those of its popups, ...
};
struct ContextMenuRecord {
    KvString item;  // the status-bar item that showed it
    int x = 0, y = 0;
    std::vector<MenuItemRecord> items;  // in order, popups followed by their items
    unsigned answer = 0;
};
// Every context menu shown, in order.
DRAXEL_API std::vector<ContextMenuRecord> contextMenusShown();

// Every repaint of the status bar's window asked for, in order: its erase flag.
DRAXEL_API std::vector<bool> statusBarInvalidations();

}  // namespace draxel_testing
