/*
 * Decides whether an online-map action may go ahead, in three stages: the host's cloud support and
 * services, then the user's consent, then the sign-in. A stage that fails returns false at once,
 * so the later ones don't run. Two flags shared by the whole process carry the outcome from call
 * to call, which makes the first call behave differently from later ones until resetAccessGate
 * restores their starting values.
 */
#include "livemap/access_gate.h"

#include "draxel/geo_map.h"
#include "draxel/host_app.h"
#include "draxel/rx.h"
#include "draxel/sysvars.h"
#include "draxel/task_dialog.h"
#include "draxel/web_services_ui.h"
#include "util/host/open_url.h"
#include "util/host/task_dialogs.h"

namespace {

// Main thread only, so plain values.
bool g_firstCallPending = true;
bool g_onlineMapsAllowed = false;

constexpr int kNoNoticeExpertLevel = 5;

// A variable that can't be read counts as level 0, below the threshold, so the notice is shown.
int16_t expertLevel() {
    KvResBuf value;
    return kvedGetVar(L"EXPERT", &value) == RTNORM ? value.rint : 0;
}

// The notice's links (terms of use, privacy) open in the browser; the dialog carries on.
bool openNoticeLink(KvWindowHandle, const KvTaskDialogNotification& notification) {
    if (notification.code == kTdnHyperlinkClicked) openUrl(notification.link);
    return false;
}

// A sign-in asked for by the map dialog's page belongs over the dialog's window.
KvWindowHandle signInOwner(bool fromDialog, KvWindowHandle dialogWindow) {
    return fromDialog ? dialogWindow : kdsw_drxlMainWnd();
}

}  // namespace

bool canUseOnlineMaps(bool checkSignIn, bool* signedOut, bool fromDialog, KvWindowHandle dialogWindow) {
    if (!KvGeoMapUtil::hasRunCanUseMaps()) KvGeoMapUtil::setHasRunCanUseMaps(true);
    // Kept in a local because the flag is cleared at once, while the consent branch and the
    // sign-in test further down both need the old value.
    const bool firstCall = g_firstCallPending;
    g_firstCallPending = false;
    if (signedOut) *signedOut = false;

    if (!IsCloudSupported()) return false;
    if (!kvrxServiceIsRegistered(L"QUILLON")) return false;
    Morvane::WebServicesUI::WebServicesUIManager* signIn = Morvane::WebServicesUI::WebServicesUIManager::GetInstance();
    if (!signIn) return false;

    if (firstCall) {
        if (expertLevel() < kNoNoticeExpertLevel) {
            g_onlineMapsAllowed = showTaskDialog(L"Mappix.InitialNotification", nullptr, kdsw_drxlMainWnd(),
                                                 &openNoticeLink) == KvTaskDialogButton::kYes;
            if (!g_onlineMapsAllowed) return false;
        } else {
            g_onlineMapsAllowed = true;
        }
    } else if (fromDialog) {
        g_onlineMapsAllowed = true;
    } else if (!g_onlineMapsAllowed) {
        return false;
    }

    // With consent in place, a later call without checkSignIn ends here: it starts no sign-in and
    // leaves signedOut false.
    if (!firstCall && !checkSignIn) return true;
    if (!signIn->IsLoggedIn()) {
        LogIntoCloudService(signInOwner(fromDialog, dialogWindow));
        if (!signIn->IsLoggedIn()) {
            if (signedOut) *signedOut = true;
            return false;
        }
    }
    return true;
}

void resetAccessGate() {
    g_firstCallPending = true;
    g_onlineMapsAllowed = false;
}
