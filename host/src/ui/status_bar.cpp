// The application status bar, its tray items, their balloons and context menus.

#include "draxel/status_bar.h"

#include <algorithm>
#include <deque>
#include <set>

#include "status_bar_internal.h"
#include "runtime_state.h"

using namespace draxel_host;
using draxel_host::BalloonRecord;
using draxel_host::ContextMenuRecord;

namespace {

// Models the status bar in memory: which tray items are on it, which balloons are open, and which
// context menus were shown and answered. An item enters the live set when constructed, but must
// also be added to the bar before it can show a balloon. Callbacks, hooks and click handlers run
// in the middle of these operations and may change the same static state, so the code copies or
// removes what it needs first and checks the live set before using an item again.
struct OpenBalloon {
    KvTrayItem* item;
    KvTrayItemBubbleWindowControl control;
};

// The single object behind the public status bar pointer. The KvApStatusBar methods reach these
// fields through statusBar(), not through this. Item pointers are not owned here.
struct StatusBar : KvApStatusBar {
    std::vector<KvTrayItem*> trayItems;  // in the order added
    std::vector<OpenBalloon> balloons;   // oldest first
    std::deque<unsigned> menuAnswers;
    std::vector<ContextMenuRecord> menusShown;
    std::vector<bool> invalidations;
    std::function<void(const BalloonRecord&)> shownHook;
    bool closeFails = false;
};

StatusBar& statusBar() {
    static StatusBar bar;
    return bar;
}

KvStatusBarWindow& statusBarWindow() {
    static KvStatusBarWindow window;
    return window;
}

// Items that exist: a balloon's callback may delete the item whose balloons are closing.
std::set<const KvStatusBarItem*>& liveItems() {
    static std::set<const KvStatusBarItem*> items;
    return items;
}

// Calls into the item, so the item must still exist; dropping balloons when an item is removed or
// destroyed keeps that true.
BalloonRecord recordOf(const OpenBalloon& b) {
    const KvTrayItemBubbleWindowControl& c = b.control;
    return {b.item->GetName(), c.GetIconType(), c.GetTitle(), c.GetText(), c.GetHyperText()};
}

// Takes the balloon out before its callback runs: the callback may show, close or delete.
void closeAt(size_t index, int result) {
    StatusBar& bar = statusBar();
    // A copy, because the erase below destroys the element while its callback and data are still
    // needed.
    OpenBalloon b = bar.balloons[index];
    bar.balloons.erase(bar.balloons.begin() + static_cast<std::ptrdiff_t>(index));
    record(L"closeBubbleWindow " + std::to_wstring(result));
    if (auto callback = b.control.GetCallback()) callback(b.control.GetCallbackData(), result);
}

// Drops the balloons silently: unlike closeAt, it runs no callback and records nothing.
void dropBalloonsOf(const KvStatusBarItem* item) {
    std::erase_if(statusBar().balloons, [&](const OpenBalloon& b) { return b.item == item; });
}

bool onStatusBar(const KvTrayItem* item) {
    const auto& items = statusBar().trayItems;
    return std::find(items.begin(), items.end(), item) != items.end();
}

// Lists a popup before its own items, one level deeper. A popup holding two commands, followed by
// a plain command, gives levels 0, 1, 1, 0.
void flatten(const KvMenu& menu, int level, std::vector<draxel_host::MenuItemRecord>& out) {
    for (size_t i = 0; i < menu.itemCount(); ++i) {
        const KvMenu::Item& item = menu.item(i);
        out.push_back({item.id, item.text, item.checked, level});
        if (item.subMenu) flatten(*item.subMenu, level + 1, out);
    }
}

}  // namespace

KvStatusBarItem::KvStatusBarItem(const wchar_t* name) : m_name(name ? name : L"") { liveItems().insert(this); }

KvStatusBarItem::~KvStatusBarItem() {
    liveItems().erase(this);
    // Compared as the base: by now this is no longer a tray item.
    std::erase_if(statusBar().trayItems, [this](KvTrayItem* i) { return static_cast<KvStatusBarItem*>(i) == this; });
    // Open balloons hold a raw pointer to the item, so none may remain after it is gone.
    dropBalloonsOf(this);
}

void KvStatusBarItem::OnLButtonDown(unsigned, KvPoint) {}
void KvStatusBarItem::OnClick(unsigned, KvPoint) {}
void KvStatusBarItem::OnLButtonDblClk(unsigned, KvPoint) {}

unsigned KvStatusBarItem::DisplayContextMenu(const KvMenu& menu, KvPoint point) {
    StatusBar& bar = statusBar();
    ContextMenuRecord shown;
    shown.item = m_name;
    shown.x = point.x;
    shown.y = point.y;
    flatten(menu, 0, shown.items);
    unsigned answer = 0;
    // Each menu shown uses up one queued answer, whether or not the menu offers it; with an empty
    // queue the answer is 0.
    if (!bar.menuAnswers.empty()) {
        answer = bar.menuAnswers.front();
        bar.menuAnswers.pop_front();
    }
    // Only a command the menu holds can be chosen.
    const bool offered = std::any_of(shown.items.begin(), shown.items.end(),
                                     [&](const auto& i) { return i.id != 0 && i.id == answer; });
    // For a menu with ids 5 and 7, a queued 9 is recorded and returned as 0, and the 9 is not kept
    // for the next menu.
    shown.answer = offered ? answer : 0;
    bar.menusShown.push_back(shown);
    record(L"displayContextMenu " + m_name);
    return shown.answer;
}

Drxl::ErrorStatus KvTrayItem::ShowBubbleWindow(const KvTrayItemBubbleWindowControl& control) {
    StatusBar& bar = statusBar();
    // Refused before anything is stored, so each open balloon belongs to an item on the bar.
    if (!onStatusBar(this)) return Drxl::eNotApplicable;
    bar.balloons.push_back({this, control});
    record(L"showBubbleWindow " + control.GetTitle());
    if (bar.shownHook) {
        auto hook = bar.shownHook;  // the hook may replace itself
        // The hook gets a separate record, not the stored balloon, so it may close that balloon
        // while it runs.
        hook(recordOf(bar.balloons.back()));
    }
    return Drxl::eOk;
}

Drxl::ErrorStatus KvTrayItem::CloseAllBubbleWindows() {
    StatusBar& bar = statusBar();
    if (bar.closeFails) return Drxl::eNotApplicable;
    // Searches afresh on each pass, because a callback may have changed the list. Balloons close
    // newest first, including those a callback opens for this item meanwhile.
    for (;;) {
        if (!liveItems().count(this)) return Drxl::eOk;  // a callback deleted the item
        auto it = std::find_if(bar.balloons.rbegin(), bar.balloons.rend(),
                               [&](const OpenBalloon& b) { return b.item == this; });
        if (it == bar.balloons.rend()) return Drxl::eOk;
        // Turns the reverse iterator into a forward index. With three balloons, a match on the
        // newest is 3 from rend, so the index is 2.
        closeAt(static_cast<size_t>(std::distance(it, bar.balloons.rend()) - 1),
                KvTrayItemBubbleWindowControl::kClosed);
    }
}

void KvStatusBarWindow::Invalidate(bool erase) {
    // Nothing is drawn; the erase flag is logged for statusBarInvalidations to return.
    statusBar().invalidations.push_back(erase);
    record(erase ? L"invalidateStatusBar erase" : L"invalidateStatusBar");
}

bool KvApStatusBar::TrayItemAdd(KvTrayItem* item, bool update) {
    StatusBar& bar = statusBar();
    // A null item or one already on the bar is refused with no record and no redraw, so an item
    // appears at most once.
    if (!item || onStatusBar(item)) return false;
    bar.trayItems.push_back(item);
    record(L"trayItemAdd " + item->GetName() + (update ? L" update" : L""));
    if (update) statusBarWindow().Invalidate(true);
    return true;
}

bool KvApStatusBar::TrayItemRemove(KvTrayItem* item, bool update) {
    StatusBar& bar = statusBar();
    if (!item || !onStatusBar(item)) return false;
    // Takes the pointer off the bar; the item itself is not deleted and may be added again.
    std::erase(bar.trayItems, item);
    // Balloons go with their item.
    dropBalloonsOf(item);
    record(L"trayItemRemove " + item->GetName() + (update ? L" update" : L""));
    if (update) statusBarWindow().Invalidate(true);
    return true;
}

size_t KvApStatusBar::GetTrayItemCount() const { return statusBar().trayItems.size(); }

KvTrayItem* KvApStatusBar::GetTrayItem(size_t index) const {
    const auto& items = statusBar().trayItems;
    return index < items.size() ? items[index] : nullptr;
}

KvApStatusBar* kvedGetApplicationStatusBar() { return &statusBar(); }

KvStatusBarWindow* kvedGetStatusBar(KvApStatusBar* bar) { return bar ? &statusBarWindow() : nullptr; }

// Items are their modules' and are not touched; the host forgets them and everything else.
void draxelResetStatusBar() {
    // The live set is deliberately absent from this list: items survive the reset, and later calls
    // still need to know that they exist.
    StatusBar& bar = statusBar();
    bar.trayItems.clear();
    bar.balloons.clear();
    bar.menuAnswers.clear();
    bar.menusShown.clear();
    bar.invalidations.clear();
    bar.shownHook = nullptr;
    bar.closeFails = false;
}

namespace draxel_host {

std::vector<TrayItemRecord> trayItems() {
    std::vector<TrayItemRecord> out;
    for (KvTrayItem* item : statusBar().trayItems) {
        KvIconHandle icon = item->GetIcon();
        out.push_back({item->GetName(), item->GetToolTipText(), icon ? icon->width() : 0, icon ? icon->height() : 0});
    }
    return out;
}

std::vector<BalloonRecord> openBalloons() {
    std::vector<BalloonRecord> out;
    for (const OpenBalloon& b : statusBar().balloons) out.push_back(recordOf(b));
    return out;
}

bool closeBalloon(int result) {
    StatusBar& bar = statusBar();
    if (bar.balloons.empty()) return false;
    // Closes the newest balloon, whichever item owns it, and hands the result to its callback.
    closeAt(bar.balloons.size() - 1, result);
    return true;
}

void setBalloonShownHook(std::function<void(const BalloonRecord&)> hook) { statusBar().shownHook = std::move(hook); }

void setCloseBalloonsFails(bool fails) { statusBar().closeFails = fails; }

bool clickTrayItem(const KvString& name, unsigned flags, int x, int y) {
    const auto& items = statusBar().trayItems;
    // If several items share a name, the one added first gets the click.
    auto it = std::find_if(items.begin(), items.end(), [&](KvTrayItem* i) { return i->GetName() == name; });
    if (it == items.end()) return false;
    // Keeps the item pointer instead of the iterator, which would go stale if a handler changed
    // the bar.
    KvTrayItem* item = *it;
    const KvPoint point{x, y};
    item->OnLButtonDown(flags, point);
    // The button-down handler may delete the item, so the click follows only if it is still alive.
    // The result is true either way, since the item was found.
    if (liveItems().count(item)) item->OnClick(flags, point);
    return true;
}

// One queue serves the menus of all items, in the order they are shown.
void answerNextContextMenu(unsigned id) { statusBar().menuAnswers.push_back(id); }

std::vector<ContextMenuRecord> contextMenusShown() { return statusBar().menusShown; }

std::vector<bool> statusBarInvalidations() { return statusBar().invalidations; }

}  // namespace draxel_host
