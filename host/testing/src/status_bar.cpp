// The testing API of the status bar: its tray items, balloons and context menus.

#include "draxel_testing/status_bar.h"
#include "status_bar_internal.h"

namespace draxel_testing {

namespace {
BalloonRecord recordOf(const draxel_host::BalloonRecord& b) { return {b.item, b.iconType, b.title, b.text, b.link}; }
}  // namespace

std::vector<TrayItemRecord> trayItems() {
    std::vector<TrayItemRecord> out;
    for (const auto& i : draxel_host::trayItems()) out.push_back({i.name, i.toolTip, i.iconWidth, i.iconHeight});
    return out;
}

std::vector<BalloonRecord> openBalloons() {
    std::vector<BalloonRecord> out;
    for (const auto& b : draxel_host::openBalloons()) out.push_back(recordOf(b));
    return out;
}

bool closeBalloon(int result) { return draxel_host::closeBalloon(result); }

void setBalloonShownHook(std::function<void(const BalloonRecord&)> hook) {
    if (!hook) {
        draxel_host::setBalloonShownHook(nullptr);
        return;
    }
    draxel_host::setBalloonShownHook([hook = std::move(hook)](const draxel_host::BalloonRecord& b) { hook(recordOf(b)); });
}

void setCloseBalloonsFails(bool fails) { draxel_host::setCloseBalloonsFails(fails); }

bool clickTrayItem(const KvString& name, unsigned flags, int x, int y) {
    return draxel_host::clickTrayItem(name, flags, x, y);
}

void answerNextContextMenu(unsigned id) { draxel_host::answerNextContextMenu(id); }

std::vector<ContextMenuRecord> contextMenusShown() {
    std::vector<ContextMenuRecord> out;
    for (const auto& m : draxel_host::contextMenusShown()) {
        ContextMenuRecord record{m.item, m.x, m.y, {}, m.answer};
        for (const auto& i : m.items) record.items.push_back({i.id, i.text, i.checked, i.level});
        out.push_back(record);
    }
    return out;
}

std::vector<bool> statusBarInvalidations() { return draxel_host::statusBarInvalidations(); }

}  // namespace draxel_testing
