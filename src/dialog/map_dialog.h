#pragma once
// The map dialog: the host's embedded browser showing the page "geo_map.html" of the
// GeoHtmlFolder setting, where the user places the drawing on the map. One dialog per
// process; between runs it is hidden, so a later run refreshes the loaded page.

#include <memory>
#include <string>

#include "dialog/dual_state_dialog.h"
#include "draxel/browser.h"
#include "location/location_record.h"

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
    static constexpr unsigned kTermsAddressString = 2598;
    static constexpr uint32_t kDefaultNetworkTimeoutMs = 16000;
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

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void setUpPage();
    void sizeBrowser(int widthAdjust);
    void accept();
    void seedPendingValues(int32_t timeZone);
    int32_t queryTimeZone() const;
    static Morvane::BrowserComponents::ScriptableObject* scriptableObjectOf(
        Morvane::BrowserComponents::BrowserWindowProxy* window);

    std::unique_ptr<Morvane::BrowserComponents::BrowserWindowProxy> m_browser;
    KvGeoLocationRecord m_record;
    KvGeoMapSettings m_mapSettings;
    // The page's file address without its query: the only document the bridge answers.
    std::string m_pageFileUrl;
};

// The process-wide values the page reports and the window its messages go to.
namespace geo_map_dialog {
KvGeoLocationRecord& pendingLocation();
KvGeoMapSettings& pendingMapSettings();
HWND activeDialogWindow();
}  // namespace geo_map_dialog

// Deletes the map dialog when it exists (quit and unload).
void deleteMapDialog();
