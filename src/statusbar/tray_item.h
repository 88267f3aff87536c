#pragma once
// The module's item in the host's status bar, "KvSbGeoTrayItem". It is there only while a
// notice needs it: it comes with a balloon when online maps fail, when the location sensor
// cannot locate the computer or when the user signed out of the cloud account, and goes when
// the balloon closes. Its menu switches balloon notifications off and on for the rest of the
// process. Main thread only.

#include "draxel/resources.h"
#include "draxel/status_bar.h"

// The balloons the item shows.
namespace KvGeoBalloon {
enum Kind : int {
    kNone = 0,          // no balloon: the item goes
    kOnlineMaps = 1,    // "Cannot load online maps"
    kLocate = 2,        // "Cannot locate your position"
    kSignedOut = 3,     // "You are disconnected from online maps", with a sign-in link
};
}

class KvGeoTrayItem : public KvTrayItem {
public:
    KvGeoTrayItem();
    ~KvGeoTrayItem() override;

    // Shows the menu with the balloon-notification switch.
    void OnClick(unsigned flags, KvPoint point) override;
    // Replaces any open balloon with the balloon of the kind (1 to 3).
    void showBubble(int kind);
    // The balloons' close callback; data is the item.
    static void onBubbleClosed(void* data, int result);

    int kind() const { return m_kind; }

private:
    friend void removeGeoTrayItem();
    friend void repaintTrayItemOnIdle();

    KvIconHandle m_icon = nullptr;
    KvString m_onlineMapsText, m_onlineMapsTitle;
    KvString m_locateText, m_locateTitle;
    KvString m_signedOutText, m_signedOutTitle, m_signInLink;
    bool m_repaintPending = false;
    bool m_closeRemovesItem = true;
    int m_kind = KvGeoBalloon::kNone;
};

// The tray item, null when there is none.
KvGeoTrayItem* geoTrayItem();
// Balloon notifications are on (the default at every load of the module).
bool balloonNotificationsOn();

// Kind 0 takes the item down; kinds 1 to 3 put it up with that balloon. Nothing while
// balloon notifications are off.
void showGeoNotification(int kind);
// Takes the item down with its balloons, when there is one.
void removeGeoTrayItem();
// The idle callback: repaints the status bar once after a balloon was shown.
void repaintTrayItemOnIdle();
