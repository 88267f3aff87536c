#pragma once
// Host internals of the embedded browser: which browser program runs and how, the browser
// processes started, and the page of the open browser window as a user drives it.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace draxel_host {

void setBrowserHeadless(std::optional<bool> headless);
void setBrowserProgram(const std::string& program);
void setBrowserAvailable(bool available);
bool browserWouldBeHeadless();

struct BrowserRecord {
    pid_t pid = -1;
    std::string profileFolder;
    bool headless = true;
};
std::vector<BrowserRecord> liveBrowsers();
std::vector<BrowserRecord> startedBrowsers();
std::string lastBrowserError();

bool pageWaitLoaded(int timeoutMs = 20000);
bool pageSettle(int timeoutMs = 20000);
bool pageEval(const std::string& expression, std::string* resultJson, std::string* error = nullptr,
              int timeoutMs = 20000);
bool pageClick(double x, double y);
bool pageDrag(double fromX, double fromY, double toX, double toY, int steps = 8);
bool pageType(const std::string& utf8Text);
bool pagePressKey(const std::string& key);
bool pageScreenshot(const std::string& pngPath, std::string* error = nullptr);
bool pageScreenshotRgba(std::vector<uint8_t>& rgba, int& width, int& height);
std::string pageUrl();

}  // namespace draxel_host
