#pragma once
// Host internals of the status bar: its tray items, their balloons and context menus as the
// user sees and answers them, and the bar's redraws.

#include <functional>
#include <vector>

#include "draxel/kv_core.h"

namespace draxel_host {

struct TrayItemRecord {
    KvString name;
    KvString toolTip;
    int iconWidth = 0;  // 0 without an icon
    int iconHeight = 0;
};
struct BalloonRecord {
    KvString item;  // the tray item's name
    int iconType = 0;
    KvString title;
    KvString text;
    KvString link;  // empty for none
};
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

std::vector<TrayItemRecord> trayItems();
std::vector<BalloonRecord> openBalloons();
bool closeBalloon(int result);
void setBalloonShownHook(std::function<void(const BalloonRecord&)> hook);
void setCloseBalloonsFails(bool fails);
bool clickTrayItem(const KvString& name, unsigned flags, int x, int y);
void answerNextContextMenu(unsigned id);
std::vector<ContextMenuRecord> contextMenusShown();
std::vector<bool> statusBarInvalidations();

}  // namespace draxel_host
