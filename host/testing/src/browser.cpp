// The testing API of the host's windows and embedded browser.

#include "browser_internal.h"
#include "draxel_testing/browser_testing.h"
#include "ui_window_internal.h"

namespace draxel_testing {

// ---- windows

std::vector<WindowRecord> windows() {
    // Each host record is copied into the testing type of the same shape, so the caller holds a
    // snapshot that later window changes do not alter.
    std::vector<WindowRecord> out;
    for (const auto& w : draxel_host::windowRecords())
        out.push_back({w.handle, w.parent, w.text, w.visible, w.enabled, w.width, w.height});
    return out;
}
size_t postedMessageCount() { return draxel_host::postedMessageCount(); }
std::vector<HelpRecord> helpRequests() {
    // Only these three fields are carried over, by position, so their order must follow the
    // declaration of HelpRecord.
    std::vector<HelpRecord> out;
    for (const auto& h : draxel_host::helpRequests()) out.push_back({h.dialogName, h.prefix, h.tag});
    return out;
}
// The driver is moved on, so the host ends up with the callable and whatever it captured; those
// captures must stay valid for as long as the host may run a modal loop.
void setModalLoopDriver(std::function<bool()> driver) { draxel_host::setModalLoopDriver(std::move(driver)); }
void closeVisibleWindows() { draxel_host::closeVisibleWindows(); }
void setCurrentLanguage(const KvString& tag) { draxel_host::setCurrentLanguage(tag); }

// ---- the browser

namespace {
// Shared by liveBrowsers and startedBrowsers, so both lists describe a browser in the same way.
// Unqualified BrowserRecord is the testing type here; the host's own type needs its namespace in
// front.
std::vector<BrowserRecord> recordsOf(const std::vector<draxel_host::BrowserRecord>& browsers) {
    std::vector<BrowserRecord> out;
    for (const auto& b : browsers) out.push_back({b.pid, b.profileFolder, b.headless});
    return out;
}
}  // namespace

// Three settings pass through unchanged: true, false, and an empty optional for no explicit
// choice. Do not collapse the empty one to false, or the host can no longer tell the two apart.
void setBrowserHeadless(std::optional<bool> headless) { draxel_host::setBrowserHeadless(headless); }
void setBrowserProgram(const std::string& program) { draxel_host::setBrowserProgram(program); }
void setBrowserAvailable(bool available) { draxel_host::setBrowserAvailable(available); }
bool browserWouldBeHeadless() { return draxel_host::browserWouldBeHeadless(); }
std::vector<BrowserRecord> liveBrowsers() { return recordsOf(draxel_host::liveBrowsers()); }
std::vector<BrowserRecord> startedBrowsers() { return recordsOf(draxel_host::startedBrowsers()); }
std::string lastBrowserError() { return draxel_host::lastBrowserError(); }

bool pageWaitLoaded(int timeoutMs) { return draxel_host::pageWaitLoaded(timeoutMs); }
bool pageSettle(int timeoutMs) { return draxel_host::pageSettle(timeoutMs); }
// Both out-pointers go to the host as given, without a null test here; the same holds for the
// error pointer of pageScreenshot.
bool pageEval(const std::string& expression, std::string* resultJson, std::string* error, int timeoutMs) {
    return draxel_host::pageEval(expression, resultJson, error, timeoutMs);
}
bool pageClick(double x, double y) { return draxel_host::pageClick(x, y); }
bool pageDrag(double fromX, double fromY, double toX, double toY, int steps) {
    return draxel_host::pageDrag(fromX, fromY, toX, toY, steps);
}
bool pageType(const std::string& utf8Text) { return draxel_host::pageType(utf8Text); }
bool pagePressKey(const std::string& key) { return draxel_host::pagePressKey(key); }
bool pageScreenshot(const std::string& pngPath, std::string* error) {
    return draxel_host::pageScreenshot(pngPath, error);
}
// Unlike pageScreenshot, this fills the caller's buffer and size by reference instead of writing a
// file.
bool pageScreenshotRgba(std::vector<uint8_t>& rgba, int& width, int& height) {
    return draxel_host::pageScreenshotRgba(rgba, width, height);
}
std::string pageUrl() { return draxel_host::pageUrl(); }

}  // namespace draxel_testing
