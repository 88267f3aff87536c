#pragma once
// Testing API of the host's windows, dialogs and embedded browser: what windows exist, the
// help the dialogs asked for, and a page driven as a user would drive it (clicks, typing,
// scripts, screenshots). Page actions act on the newest browser window that is still open;
// while they wait for the browser they run the tasks posted to the main thread, so the page's
// calls into the host are answered meanwhile.

#include <sys/types.h>

#include <cstdint>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "draxel/host_app.h"
#include "draxel/kv_core.h"

namespace draxel_testing {

// ---- windows and dialogs ----

struct WindowRecord {
    KvWindowHandle handle = nullptr;
    KvWindowHandle parent = nullptr;
    KvString text;
    bool visible = false;
    bool enabled = true;
    int width = 0, height = 0;
};
// Every window that exists, in creation order (the host's main window is not listed).
DRAXEL_API std::vector<WindowRecord> windows();
// Messages posted and not fetched yet.
DRAXEL_API size_t postedMessageCount();

struct HelpRecord {
    KvString dialogName;
    KvString prefix;
    KvString tag;
};
// Every help request a dialog made to the host, in order.
DRAXEL_API std::vector<HelpRecord> helpRequests();

// Called by a message loop that has nothing to do before it waits; answers whether it did
// something. The command-line host runs its script's next line here.
DRAXEL_API void setModalLoopDriver(std::function<bool()> driver);
// Posts WM_CLOSE to every visible window that has no parent.
DRAXEL_API void closeVisibleWindows();

// The host's language tag ("en-US" unless set).
DRAXEL_API void setCurrentLanguage(const KvString& tag);

// ---- the browser ----

// Headless (true) or a window on the display (false); unset: a window only when there is a
// display and a windowed browser program.
DRAXEL_API void setBrowserHeadless(std::optional<bool> headless);
// The browser program (a path or a name on the PATH); empty: the BrowserProgram setting, then
// chromium-headless-shell or chromium.
DRAXEL_API void setBrowserProgram(const std::string& program);
// False: the host has no browser at all (kvedGetBrowserProxy answers null).
DRAXEL_API void setBrowserAvailable(bool available);

struct BrowserRecord {
    pid_t pid = -1;
    std::string profileFolder;
    bool headless = true;
};
// The browser processes of the windows that are open now.
DRAXEL_API std::vector<BrowserRecord> liveBrowsers();
// Every browser started since the host started, open or not.
DRAXEL_API std::vector<BrowserRecord> startedBrowsers();
// Why the last browser window could not be made (empty when it could).
DRAXEL_API std::string lastBrowserError();

// Waits until the page's document has loaded. False on a time-out or without a page.
DRAXEL_API bool pageWaitLoaded(int timeoutMs = 20000);
// Waits until the page has loaded, no request of it is in flight and two frames have been
// drawn with nothing new starting.
DRAXEL_API bool pageSettle(int timeoutMs = 20000);
// Evaluates the expression in the page (awaiting it when it is a promise) and answers its
// value as JSON text (undefined as "null"). False with the page's error text.
DRAXEL_API bool pageEval(const std::string& expression, std::string* resultJson, std::string* error = nullptr,
                         int timeoutMs = 20000);
// A left click at a pixel of the page (from its top-left corner).
DRAXEL_API bool pageClick(double x, double y);
// A drag with the left button from one pixel to another in the given number of moves.
DRAXEL_API bool pageDrag(double fromX, double fromY, double toX, double toY, int steps = 8);
// Types the text into the focused element, key by key.
DRAXEL_API bool pageType(const std::string& utf8Text);
// Presses one key: "Enter", "Tab", "Escape" or "Backspace".
DRAXEL_API bool pagePressKey(const std::string& key);
// Writes a PNG of the page as drawn now.
DRAXEL_API bool pageScreenshot(const std::string& pngPath, std::string* error = nullptr);
// The address of the page's current document; empty without a page.
DRAXEL_API std::string pageUrl();

}  // namespace draxel_testing

namespace draxel_testing {
// Whether a browser window made now would be headless.
DRAXEL_API bool browserWouldBeHeadless();
// The page as drawn now, as 8-bit RGBA rows from the top.
DRAXEL_API bool pageScreenshotRgba(std::vector<uint8_t>& rgba, int& width, int& height);
}  // namespace draxel_testing
