#include "dialog/map_dialog.h"

#include <cjson/cJSON.h>

#include <chrono>

#include "draxel/db.h"
#include "draxel/geo_cs.h"
#include "util/module/module_strings.h"
#include "util/text/number_text.h"
#include "util/host/open_url.h"
#include "util/module/registry_key.h"
#include "util/host/time_zones.h"
#include "util/text/utf8.h"

using Morvane::BrowserComponents::BrowserWindowProxy;
using Morvane::BrowserComponents::CallContext;
using Morvane::BrowserComponents::CallResult;
using Morvane::BrowserComponents::ScriptableObject;

namespace {

constexpr size_t kPathBuffer = 260;
constexpr const wchar_t* kPageName = L"geo_map.html";
constexpr const wchar_t* kUserDataKey = L"KvGeoLocationMapDlg";
constexpr const wchar_t* kScriptObjectName = L"Kv_Geo";

KvGeoLocationMapDlg* g_instance = nullptr;
// Set at the end of setUpPage and cleared by the destructor; while it is null, WindowProc
// suppresses z-order changes.
HWND g_activeDialogWindow = nullptr;

// Percent-encodes every byte of the UTF-8 text except the unreserved characters (and '/',
// when keepSlash, for paths).
std::string percentEncode(const std::string& text, bool keepSlash) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Unsigned, because bytes from 0x80 up could otherwise give a negative index into hex. "é" is
    // C3 A9 in UTF-8 and becomes "%C3%A9"; '&' becomes "%26".
    for (unsigned char c : text) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                                c == '.' || c == '_' || c == '~' || (keepSlash && c == '/');
        if (unreserved) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

std::wstring encodedValue(const KvString& value) { return fromUtf8(percentEncode(toUtf8(value), false)); }

// The address of a file path: false for a path that is not absolute or does not fit.
bool fileUrlOfPath(const KvString& path, std::string& url) {
    if (path.empty() || path[0] != L'/' || path.size() >= kPathBuffer) return false;
    std::string candidate = "file://" + percentEncode(toUtf8(path), true);
    // Encoding can lengthen the text, so the limit is tested again: a plain path of 252 characters
    // gives 259 and passes, 253 gives 260 and fails.
    if (candidate.size() >= kPathBuffer) return false;
    url = candidate;
    return true;
}

// What the page reports of a location; the rest of a record is the command's.
void copyPageFields(const KvGeoLocationRecord& from, KvGeoLocationRecord& to) {
    // Used in both directions, to seed the pending location and to take it back; flags such as
    // fromFile and onlineMapsUsable are not touched.
    to.latitude = from.latitude;
    to.northSouth = from.northSouth;
    to.longitude = from.longitude;
    to.eastWest = from.eastWest;
    to.coordinateSystemId = from.coordinateSystemId;
    to.elevation = from.elevation;
    to.unit = from.unit;
}

// The page's address without query and fragment.
std::string withoutQuery(const std::string& url) { return url.substr(0, url.find_first_of("?#")); }

}  // namespace

namespace geo_map_dialog {

KvGeoLocationRecord& pendingLocation() {
    static KvGeoLocationRecord record;
    return record;
}

KvGeoMapSettings& pendingMapSettings() {
    static KvGeoMapSettings settings;
    return settings;
}

HWND activeDialogWindow() { return g_activeDialogWindow; }

}  // namespace geo_map_dialog

KvGeoLocationMapDlg* KvGeoLocationMapDlg::instance() {
    if (!g_instance) g_instance = new KvGeoLocationMapDlg;
    return g_instance;
}

void KvGeoLocationMapDlg::destroyInstance() {
    KvGeoLocationMapDlg* dialog = g_instance;
    // Cleared before the delete, so exists answers false while the destructor runs.
    g_instance = nullptr;
    delete dialog;
}

bool KvGeoLocationMapDlg::exists() { return g_instance != nullptr; }

void deleteMapDialog() { KvGeoLocationMapDlg::destroyInstance(); }

KvGeoLocationMapDlg::KvGeoLocationMapDlg() = default;

KvGeoLocationMapDlg::~KvGeoLocationMapDlg() {
    stopCloseWait();
    g_activeDialogWindow = nullptr;
    m_browser.reset();
}

BOOL KvGeoLocationMapDlg::OnInitDialog() {
    SetDialogName(L"KvGeographicLocation");
    CKvUiDialog::OnInitDialog();
    SetContextHelpPrefix(L"GLOC");
    SetHelpTag(L"GeographicLocationDialog");
    return TRUE;
}

int32_t KvGeoLocationMapDlg::queryTimeZone() const {
    int code = 0;
    getDrawingTimeZone(code);
    if (m_record.fromFile) {
        int fromLongitude = 0;
        // A location from a file need not lie in the drawing's zone. The drawing's code stays when
        // no zone is found for the longitude.
        if (timeZoneForLongitude(fromLongitude, m_record.signedLongitude())) code = fromLongitude;
    }
    return code;
}

std::wstring KvGeoLocationMapDlg::queryString() const {
    KvDbDatabase* db = kvdbWorkingDatabase();
    wchar_t culture[10] = L"en-US";
    kvudGetCurrentLanguage(culture, 10);
    uint32_t timeout = kDefaultNetworkTimeoutMs;
    RegistryKey(L"NetworkTimeout").getDword(timeout);

    // Every value is percent-encoded: a text value must not be able to add keys of its own.
    std::wstring q = L"?luprec=" + std::to_wstring(db ? db->luprec() : 0) + L"&culture=" + encodedValue(culture) +
                     L"&time_out=" + std::to_wstring(timeout);
    q += L"&force_offline=" + std::wstring(m_record.onlineMapsUsable ? L"0" : L"1");
    if (m_record.fromFile || m_record.hasGeoData) {
        q += L"&fromKML=" + std::wstring(m_record.fromFile ? L"1" : L"0");
        // Round-trip text: whatever the record holds comes to the page whole and as it is.
        q += L"&long=" + encodedValue(numberToWide(m_record.signedLongitude()));
        q += L"&lat=" + encodedValue(numberToWide(m_record.signedLatitude()));
        q += L"&elevation=" + encodedValue(numberToWide(m_record.elevation));
        if (!m_record.coordinateSystemId.empty()) {
            KvDbGeoCoordinateSystem* cs = nullptr;
            if (KvDbGeoCoordinateSystem::create(m_record.coordinateSystemId, cs) == Drxl::eOk && cs) {
                KvString id;
                if (cs->getId(id) == Drxl::eOk) q += L"&curCSId=" + encodedValue(id);
                delete cs;
            }
        }
    }
    q += L"&timezone=" + std::to_wstring(queryTimeZone());
    return q;
}

std::wstring KvGeoLocationMapDlg::pageAddress() const {
    KvString folder;
    if (!RegistryKey(L"GeoHtmlFolder").getString(folder) || folder.empty()) return {};
    while (folder.size() > 1 && folder.back() == L'/') folder.pop_back();
    std::string url;
    if (!fileUrlOfPath(folder + L"/" + kPageName, url)) return {};
    return fromUtf8(url) + queryString();
}

void KvGeoLocationMapDlg::seedPendingValues(int32_t timeZone) {
    // A run starts from its own record: an accept without a fresh report from the page carries
    // this run's location, not one a page reported in an earlier run or another drawing.
    copyPageFields(m_record, geo_map_dialog::pendingLocation());
    // Only map type and time zone carry over; the other settings start from their defaults.
    KvGeoMapSettings seeded;
    seeded.mapType = m_mapSettings.mapType;
    seeded.timezone = timeZone;
    geo_map_dialog::pendingMapSettings() = seeded;
}

void KvGeoLocationMapDlg::setUpPage() {
    seedPendingValues(queryTimeZone());
    const std::wstring address = pageAddress();
    if (address.empty()) return;
    m_pageFileUrl = withoutQuery(toUtf8(address));
    if (!m_browser) {
        if (Morvane::BrowserComponents::BrowserProxy* factory = kvedGetBrowserProxy()) {
            m_browser.reset(factory->createBrowserWindow(GetSafeHwnd(), address.c_str()));
            m_pageAnswered = false;
            if (m_browser) {
                m_browser->setUserData(kUserDataKey, this);
                m_browser->registerScriptableObject(kScriptObjectName, &KvGeoLocationMapDlg::scriptableObjectOf);
                // Links out of the page belong in the user's browser, not in the dialog.
                m_browser->setExternalLinkHandler([](const std::wstring& link) { openUrl(link); });
            }
        }
    } else if (m_record.onlineMapsUsable) {
        updateDialogWithoutReload(address);
    } else {
        m_pageAnswered = false;
        m_browser->navigateTo(address.c_str());
    }
    g_activeDialogWindow = GetSafeHwnd();
}

ScriptableObject* KvGeoLocationMapDlg::scriptableObjectOf(BrowserWindowProxy* window) {
    // The pointer was stored as KvGeoLocationMapDlg*, so it must first be cast back to that type;
    // the step to the ScriptableObject base may shift the address.
    auto* dialog = window ? static_cast<KvGeoLocationMapDlg*>(window->getUserData(kUserDataKey)) : nullptr;
    return dialog ? static_cast<ScriptableObject*>(dialog) : nullptr;
}

void KvGeoLocationMapDlg::updateDialogWithoutReload(const std::wstring& address) {
    if (!m_browser) return;
    cJSON* arg = cJSON_CreateObject();
    cJSON_AddStringToObject(arg, "url", toUtf8(address).c_str());
    char* text = cJSON_Print(arg);
    if (text) m_browser->invokeAsync(L"updateDialogWithoutReload", text, nullptr);
    cJSON_free(text);
    cJSON_Delete(arg);
}

CallResult KvGeoLocationMapDlg::call(void* context, const char* method, const char* argument) {
    if (!context) return CallResult::createFailureResult(CallResult::kNotAvailable, nullptr);
    // Only the dialog's own page talks to the module; a document the window was led to is
    // answered like an unknown caller.
    const auto* caller = static_cast<const CallContext*>(context);
    if (m_pageFileUrl.empty() || withoutQuery(caller->documentUrl) != m_pageFileUrl)
        return CallResult::createFailureResult(CallResult::kNotAvailable, nullptr);
    m_pageAnswered = true;
    return dispatchScriptCall(method ? method : "", argument ? argument : "");
}

void KvGeoLocationMapDlg::sizeBrowser(int widthAdjust) {
    if (!m_browser || !m_browser->getWindow() || !GetSafeHwnd()) return;
    RECT client;
    GetClientRect(GetSafeHwnd(), &client);
    SetWindowPos(m_browser->getWindow(), nullptr, 0, 0, static_cast<int>(client.right - client.left) + widthAdjust,
                 static_cast<int>(client.bottom - client.top), SWP_NOZORDER | SWP_ASYNCWINDOWPOS);
}

void KvGeoLocationMapDlg::accept() {
    copyPageFields(geo_map_dialog::pendingLocation(), m_record);
    m_mapSettings = geo_map_dialog::pendingMapSettings();
    m_endState = 1;
    endRun();
}

void KvGeoLocationMapDlg::OnCancel() {
    if (!m_takingMessages) return;
    // A page that never loaded (an error page, a folder without the page) cannot answer: the
    // run ends here, and the user hears why the dialog showed no map.
    if (m_browser && m_browser->getWindow() && !m_pageAnswered) {
        endWithoutThePage();
        return;
    }
    // The page says goodbye first and then reports cancel, within a short time or the run
    // ends without it; without a page (or once the browser is gone) the run ends here.
    if (m_browser && m_browser->invokeAsync(L"closeDialog", nullptr, nullptr)) {
        startCloseWait();
        return;
    }
    m_endState = 2;
    endRun();
}

void KvGeoLocationMapDlg::endWithoutThePage() {
    printResourceString(kPageNotShownString);
    m_endState = 2;
    endRun();
}

bool KvGeoLocationMapDlg::endRun() {
    m_takingMessages = false;
    stopCloseWait();
    return CDualStateDialog::endRun();
}

void KvGeoLocationMapDlg::startCloseWait() {
    if (m_closeWait.joinable()) return;  // already waiting for this run's answer
    m_closeWaitStop = false;
    HWND window = GetSafeHwnd();
    const WPARAM run = m_runNumber;
    m_closeWait = std::thread([this, window, run] {
        std::unique_lock lock(m_closeWaitLock);
        if (!m_closeWaitWake.wait_for(lock, std::chrono::milliseconds(kCloseAnswerTimeoutMs),
                                      [this] { return m_closeWaitStop; }))
            PostMessageW(window, kCloseUnansweredMessage, run, 0);
    });
}

void KvGeoLocationMapDlg::stopCloseWait() {
    if (!m_closeWait.joinable()) return;
    {
        std::lock_guard lock(m_closeWaitLock);
        m_closeWaitStop = true;
    }
    m_closeWaitWake.notify_all();
    m_closeWait.join();
}

void KvGeoLocationMapDlg::OnDialogHelp() {
    // Posted, so the help opens from the message loop and not inside the caller.
    if (GetSafeHwnd()) PostMessageW(GetSafeHwnd(), kHelpMessage, 0, 0);
}

LRESULT KvGeoLocationMapDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SHOWWINDOW:
            if (wParam) {
                // Whatever is still queued for this window was posted before this run.
                m_takingMessages = false;
                stopCloseWait();
                PostMessageW(GetSafeHwnd(), kRunStartMessage, ++m_runNumber, 0);
                setUpPage();
            }
            return 0;
        case kRunStartMessage:
            if (wParam == m_runNumber && !m_ended) m_takingMessages = true;
            return 1;
        case kCloseUnansweredMessage:
            if (m_takingMessages && wParam == m_runNumber) endWithoutThePage();
            return 1;
        case WM_ERASEBKGND: return TRUE;
        case WM_WINDOWPOSCHANGING:
            if (!g_activeDialogWindow && lParam) {
                auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
                if (!(pos->flags & SWP_NOZORDER)) pos->flags |= SWP_NOZORDER;
            }
            return Default(message, wParam, lParam);
        case WM_SIZE: sizeBrowser(0); return 0;
        case WM_EXITSIZEMOVE:
            sizeBrowser(-1);
            sizeBrowser(0);
            return 0;
        case kAcceptMessage:
        case kCancelMessage:
        case kHelpMessage:
        case kTermsMessage:
            if (!m_takingMessages) return 0;  // posted before this run, or between runs
            if (message == kAcceptMessage) {
                accept();
            } else if (message == kCancelMessage) {
                m_endState = 2;
                endRun();
            } else if (message == kHelpMessage) {
                CKvUiDialog::OnDialogHelp();
            } else {
                openUrl(loadResourceString(kTermsAddressString));
            }
            return 1;
        default: return CDualStateDialog::WindowProc(message, wParam, lParam);
    }
}
