#pragma once
// The map dialog: the host's embedded browser showing the page "geo_map.html" of the
// GeoHtmlFolder setting, where the user places the drawing on the map. One dialog per
// process; between runs it is hidden, so a later run refreshes the loaded page.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "dialog/dual_state_dialog.h"
#include "draxel/browser.h"
#include "document/location_record.h"

// What the page accepted.
struct KvGeoMapSettings {
    KvString mapType;
    double northwestLat = 0, northwestLong = 0;
    double southeastLat = 0, southeastLong = 0;
    int32_t timezone = 0;
};

class KvGeoLocationMapDlg : public CDualStateDialog, public Morvane::BrowserComponents::ScriptableObject {
public:
    // The user messages the script bridge posts to the dialog.
    static constexpr UINT kAcceptMessage = WM_APP + 100;
    static constexpr UINT kCancelMessage = WM_APP + 101;
    static constexpr UINT kHelpMessage = WM_APP + 102;
    static constexpr UINT kTermsMessage = WM_APP + 103;
    // The dialog's own: a run's first message (wParam: the run's number), and the end of the
    // wait for the page's answer to a close (the same wParam).
    static constexpr UINT kRunStartMessage = WM_APP + 104;
    static constexpr UINT kCloseUnansweredMessage = WM_APP + 105;
    static constexpr unsigned kTermsAddressString = 2598;
    static constexpr unsigned kPageNotShownString = 2603;
    static constexpr uint32_t kDefaultNetworkTimeoutMs = 16000;
    // How long a page that was asked to close may take to answer.
    static constexpr int kCloseAnswerTimeoutMs = 5000;
    static const wchar_t* runtimeClassName() { return L"KvGeoLocationMapDlg"; }

    // The dialog, made on first use.
    static KvGeoLocationMapDlg* instance();
    // Deletes it (quit and unload); the next instance() makes a new one.
    static void destroyInstance();
    static bool exists();

    KvGeoLocationMapDlg();
    ~KvGeoLocationMapDlg() override;

    KvGeoLocationRecord& locationRecord() { return m_record; }
    const KvGeoMapSettings& mapSettings() const { return m_mapSettings; }
    Morvane::BrowserComponents::BrowserWindowProxy* browserWindow() const { return m_browser.get(); }

    // The page's address of the current record: "file://.../geo_map.html?..." (empty when the
    // setting is missing or the path cannot be an address); the query string alone too.
    std::wstring pageAddress() const;
    std::wstring queryString() const;

    // One call of the page (see Morvane::BrowserComponents::ScriptableObject).
    Morvane::BrowserComponents::CallResult call(void* context, const char* method, const char* argument) override;
    // The script bridge: the page's methods by name.
    Morvane::BrowserComponents::CallResult dispatchScriptCall(const char* method, const char* argument);
    // Hands a new address to the loaded page without reloading it.
    void updateDialogWithoutReload(const std::wstring& address);

    BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnDialogHelp() override;
    bool endRun() override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void setUpPage();
    void sizeBrowser(int widthAdjust);
    void accept();
    void seedPendingValues(int32_t timeZone);
    // Ends the run as cancelled and tells the user that the page could not be shown.
    void endWithoutThePage();
    void startCloseWait();
    void stopCloseWait();
    int32_t queryTimeZone() const;
    static Morvane::BrowserComponents::ScriptableObject* scriptableObjectOf(
        Morvane::BrowserComponents::BrowserWindowProxy* window);

    std::unique_ptr<Morvane::BrowserComponents::BrowserWindowProxy> m_browser;
    KvGeoLocationRecord m_record;
    KvGeoMapSettings m_mapSettings;
    // The page's file address without its query: the only document the bridge answers.
    std::string m_pageFileUrl;
    // The page of the window has called the bridge since it was loaded: it is there to answer.
    bool m_pageAnswered = false;
    // Messages are taken from the start message of a run to its end; anything posted before
    // (a click of an earlier run, a call between runs) is left unanswered.
    unsigned m_runNumber = 0;
    bool m_takingMessages = false;
    // The wait for the page's answer to a close: a thread that posts kCloseUnansweredMessage
    // when the time is up.
    std::thread m_closeWait;
    std::mutex m_closeWaitLock;
    std::condition_variable m_closeWaitWake;
    bool m_closeWaitStop = false;
};

// The process-wide values the page reports and the window its messages go to.
namespace geo_map_dialog {
KvGeoLocationRecord& pendingLocation();
KvGeoMapSettings& pendingMapSettings();
HWND activeDialogWindow();
}  // namespace geo_map_dialog

// Deletes the map dialog when it exists (quit and unload).
void deleteMapDialog();
