#pragma once
// The application status bar: its window and the tray items modules add to it, each with an
// icon, a tooltip, a context menu and balloons (small notices with a title, a text and a
// link line). Main thread only.
//
// Items belong to the module that made them; the status bar only lists them. Deleting an item
// takes it off the status bar and drops its balloons without calling them back.

#include <cstdint>
#include <vector>

#include "draxel/kv_core.h"
#include "draxel/resources.h"

struct KvPoint {
    int32_t x = 0;
    int32_t y = 0;
};

// Mouse-button flags handed to the mouse notifications.
namespace KvMouse {
enum Flags : unsigned { kLeftButton = 0x1, kRightButton = 0x2 };
}

class DRAXEL_API KvStatusBarItem {
public:
    explicit KvStatusBarItem(const wchar_t* name = L"");
    virtual ~KvStatusBarItem();
    KvStatusBarItem(const KvStatusBarItem&) = delete;
    KvStatusBarItem& operator=(const KvStatusBarItem&) = delete;

    const KvString& GetName() const { return m_name; }
    // The icon stays the caller's; the item only shows it.
    void SetIcon(KvIconHandle icon) { m_icon = icon; }
    KvIconHandle GetIcon() const { return m_icon; }
    void SetToolTipText(const KvString& text) { m_toolTip = text; }
    const KvString& GetToolTipText() const { return m_toolTip; }

    // Mouse notifications, in the order the host sends them for a click: the button goes
    // down, the item is clicked; a second click in time is a double click. The defaults do
    // nothing. The point is in the item's own pixels.
    virtual void OnLButtonDown(unsigned flags, KvPoint point);
    virtual void OnClick(unsigned flags, KvPoint point);
    virtual void OnLButtonDblClk(unsigned flags, KvPoint point);

    // Shows the menu at the point and waits for the user; answers the id of the command
    // chosen, 0 when the menu was dismissed.
    unsigned DisplayContextMenu(const KvMenu& menu, KvPoint point);

private:
    KvString m_name;
    KvIconHandle m_icon = nullptr;
    KvString m_toolTip;
};

// What a balloon shows and whom it tells when it closes.
class DRAXEL_API KvTrayItemBubbleWindowControl {
public:
    enum IconType : int { kIconNone = 0, kIconInfo = 1, kIconWarning = 2, kIconError = 3 };
    // How a balloon closed, as its callback is told: by the user or by CloseAllBubbleWindows
    // (3), after its time (4), by a click on its link line (5). No other value is reported.
    enum CloseResult : int { kClosed = 3, kTimedOut = 4, kLinkClicked = 5 };
    using CloseCallback = void (*)(void* data, int result);

    void SetIconType(int type) { m_iconType = type; }
    int GetIconType() const { return m_iconType; }
    void SetTitle(const KvString& title) { m_title = title; }
    const KvString& GetTitle() const { return m_title; }
    void SetText(const KvString& text) { m_text = text; }
    const KvString& GetText() const { return m_text; }
    // The link line under the text; empty for none.
    void SetHyperText(const KvString& text) { m_hyperText = text; }
    const KvString& GetHyperText() const { return m_hyperText; }
    void SetCallback(CloseCallback callback, void* data) {
        m_callback = callback;
        m_data = data;
    }
    CloseCallback GetCallback() const { return m_callback; }
    void* GetCallbackData() const { return m_data; }

private:
    int m_iconType = kIconNone;
    KvString m_title, m_text, m_hyperText;
    CloseCallback m_callback = nullptr;
    void* m_data = nullptr;
};

class DRAXEL_API KvTrayItem : public KvStatusBarItem {
public:
    explicit KvTrayItem(const wchar_t* name = L"") : KvStatusBarItem(name) {}

    // Opens a balloon from the item with what the control holds (copied). eNotApplicable
    // when the item is not on the status bar.
    Drxl::ErrorStatus ShowBubbleWindow(const KvTrayItemBubbleWindowControl& control);
    // Closes every open balloon of the item, newest first, each callback told kClosed.
    Drxl::ErrorStatus CloseAllBubbleWindows();
};

// The status bar's window.
class DRAXEL_API KvStatusBarWindow {
public:
    // Asks for the whole window to be repainted, the background erased first when erase is set.
    void Invalidate(bool erase);
};

class DRAXEL_API KvApStatusBar {
public:
    // Adds or removes a tray item; update repaints the status bar at once. Adding an item
    // already there or removing one that is not answers false.
    bool TrayItemAdd(KvTrayItem* item, bool update);
    bool TrayItemRemove(KvTrayItem* item, bool update);
    size_t GetTrayItemCount() const;
    KvTrayItem* GetTrayItem(size_t index) const;
};

DRAXEL_API KvApStatusBar* kvedGetApplicationStatusBar();
// The window of a status bar.
DRAXEL_API KvStatusBarWindow* kvedGetStatusBar(KvApStatusBar* statusBar);
