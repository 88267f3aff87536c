#include "statusbar/tray_item.h"

#include "draxel/rx.h"
#include "draxel/web_services_ui.h"
#include "util/module/module_strings.h"

namespace {

constexpr unsigned kIcon = 2587;
constexpr unsigned kOnlineMapsTitle = 2588;
constexpr unsigned kOnlineMapsText = 2589;
constexpr unsigned kLocateTitle = 2590;
constexpr unsigned kLocateText = 2591;
constexpr unsigned kMenu = 2593;
constexpr unsigned kNotificationsSwitch = 2594;
constexpr unsigned kSignedOutText = 2595;
constexpr unsigned kSignedOutTitle = 2596;
constexpr unsigned kSignInLink = 2597;

KvGeoTrayItem* g_item = nullptr;
// Not stored anywhere: on at every load of the module.
bool g_notificationsOn = true;

// Puts the item up when there is none.
KvGeoTrayItem& ensureItem() {
    if (!g_item) {
        g_item = new KvGeoTrayItem();
        kvedGetApplicationStatusBar()->TrayItemAdd(g_item, true);
    }
    return *g_item;
}

}  // namespace

KvGeoTrayItem::KvGeoTrayItem() : KvTrayItem(L"KvSbGeoTrayItem") {
    m_icon = kvLoadIcon(mappix::moduleResourceHandle(), kIcon);
    SetIcon(m_icon);
    m_onlineMapsText = loadResourceString(kOnlineMapsText);
    m_onlineMapsTitle = loadResourceString(kOnlineMapsTitle);
    m_locateText = loadResourceString(kLocateText);
    m_locateTitle = loadResourceString(kLocateTitle);
    m_signedOutText = loadResourceString(kSignedOutText);
    m_signedOutTitle = loadResourceString(kSignedOutTitle);
    m_signInLink = loadResourceString(kSignInLink);
}

KvGeoTrayItem::~KvGeoTrayItem() {
    SetIcon(nullptr);
    kvDestroyIcon(m_icon);
    if (g_item == this) g_item = nullptr;
}

void KvGeoTrayItem::OnClick(unsigned, KvPoint point) {
    KvMenu* menu = kvLoadMenu(mappix::moduleResourceHandle(), kMenu);
    if (!menu) return;
    if (KvMenu* popup = menu->subMenu(0)) {
        popup->checkItem(kNotificationsSwitch, g_notificationsOn);
        if (DisplayContextMenu(*popup, point) == kNotificationsSwitch) g_notificationsOn = !g_notificationsOn;
    }
    kvDestroyMenu(menu);
}

void KvGeoTrayItem::showBubble(int kind) {
    m_closeRemovesItem = false;
    const Drxl::ErrorStatus closed = CloseAllBubbleWindows();
    // The open balloon stays when it cannot be closed; closing it later takes the item down
    // as usual.
    m_closeRemovesItem = true;
    if (closed != Drxl::eOk) return;
    KvTrayItemBubbleWindowControl control;
    control.SetIconType(KvTrayItemBubbleWindowControl::kIconInfo);
    control.SetCallback(&KvGeoTrayItem::onBubbleClosed, this);
    switch (kind) {
        case KvGeoBalloon::kOnlineMaps:
            control.SetTitle(m_onlineMapsTitle);
            control.SetText(m_onlineMapsText);
            break;
        case KvGeoBalloon::kLocate:
            control.SetTitle(m_locateTitle);
            control.SetText(m_locateText);
            break;
        case KvGeoBalloon::kSignedOut:
            control.SetTitle(m_signedOutTitle);
            control.SetText(m_signedOutText);
            control.SetHyperText(m_signInLink);
            break;
        default:
            return;
    }
    ShowBubbleWindow(control);
    m_repaintPending = true;
    m_kind = kind;
}

void KvGeoTrayItem::onBubbleClosed(void* data, int result) {
    // A balloon of an item that is gone (or of another one) changes nothing.
    if (!g_item || data != g_item) return;
    const int kind = g_item->m_kind;
    if (result != KvTrayItemBubbleWindowControl::kClosed && result != KvTrayItemBubbleWindowControl::kTimedOut &&
        result != KvTrayItemBubbleWindowControl::kLinkClicked)
        return;
    if (g_item->m_closeRemovesItem && g_notificationsOn) removeGeoTrayItem();
    if (result == KvTrayItemBubbleWindowControl::kLinkClicked && kind == KvGeoBalloon::kSignedOut &&
        kvrxServiceIsRegistered(L"QUILLON")) {
        auto* signIn = Morvane::WebServicesUI::WebServicesUIManager::GetInstance();
        if (signIn && !signIn->IsLoggedIn()) signIn->Login();
    }
}

KvGeoTrayItem* geoTrayItem() { return g_item; }

bool balloonNotificationsOn() { return g_notificationsOn; }

void showGeoNotification(int kind) {
    if (!g_notificationsOn) return;
    if (kind == KvGeoBalloon::kNone) {
        removeGeoTrayItem();
        return;
    }
    ensureItem().showBubble(kind);
}

void removeGeoTrayItem() {
    KvGeoTrayItem* item = g_item;
    if (!item) return;
    item->m_closeRemovesItem = false;
    item->CloseAllBubbleWindows();
    item->m_closeRemovesItem = true;
    kvedGetApplicationStatusBar()->TrayItemRemove(item, true);
    delete item;
}

void repaintTrayItemOnIdle() {
    if (!g_item || !g_item->m_repaintPending) return;
    g_item->m_repaintPending = false;
    if (KvStatusBarWindow* window = kvedGetStatusBar(kvedGetApplicationStatusBar())) window->Invalidate(true);
}
