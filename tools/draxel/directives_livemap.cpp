#include "directives_livemap.h"

#include <chrono>
#include <sstream>

#include "draxel/editor.h"
#include "draxel/gi_transient.h"
#include "draxel_testing/graphics.h"
#include "draxel_testing/host_testing.h"
#include "script.h"

namespace draxel_cli {

namespace {

constexpr int kDefaultSeconds = 60;
// How the live map shows in a viewport: its tiles under the drawing, its logo and
// attributions over everything.
constexpr int kTileSubMode = -2;
constexpr int kOverlaySubMode = 112;

struct MapTransients {
    size_t tiles = 0;
    size_t overlays = 0;
    int overlayUpdates = 0;
};

MapTransients mapTransientsOf(int number) {
    MapTransients m;
    for (const draxel_testing::TransientRecord& r : draxel_testing::transients(number)) {
        if (r.mode == kKvGiMain && r.subMode == kTileSubMode) ++m.tiles;
        if (r.mode == kKvGiDirectShortTerm && r.subMode == kOverlaySubMode) {
            ++m.overlays;
            m.overlayUpdates += r.updates;
        }
    }
    return m;
}

bool wholeNumber(const std::wstring& text, int& value) {
    try {
        size_t used = 0;
        value = std::stoi(text, &used);
        return used == text.size();
    } catch (...) {
        return false;
    }
}

// A batch of downloads is over when the map puts its overlays in place and asks for a redraw
// in one step of the run loop, with nothing left posted; a redraw owed while tiles are still
// coming moves no overlay.
bool liveMapWait(const std::wstring& args) {
    std::wistringstream in(args);
    std::wstring numberText, secondsText, extra;
    in >> numberText >> secondsText >> extra;
    int number = 0, seconds = kDefaultSeconds;
    if (!wholeNumber(numberText, number) || (!secondsText.empty() && !wholeNumber(secondsText, seconds)) ||
        seconds <= 0 || !extra.empty()) {
        kvutPrintf(L"\nUsage: .live-map-wait VIEWPORT [SECONDS]\n");
        return false;
    }
    if (!draxel_testing::viewport(number)) {
        kvutPrintf(L"\nNo viewport %d is shown.\n", number);
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    MapTransients before = mapTransientsOf(number);
    int displays = draxel_testing::displayUpdates();
    while (std::chrono::steady_clock::now() < deadline) {
        draxel_testing::waitForPostedTasks(20);
        draxel_testing::pump();
        const MapTransients now = mapTransientsOf(number);
        const int nowDisplays = draxel_testing::displayUpdates();
        if (now.tiles > 0 && now.overlays > 0 && now.overlayUpdates > before.overlayUpdates && nowDisplays > displays &&
            draxel_testing::postedTaskCount() == 0) {
            kvutPrintf(L"\nThe live map of viewport %d has come in: %d tiles.\n", number, static_cast<int>(now.tiles));
            return true;
        }
        before = now;
        displays = nowDisplays;
    }
    kvutPrintf(L"\nThe live map of viewport %d did not come in within %d %s.\n", number, seconds,
               seconds == 1 ? L"second" : L"seconds");
    return false;
}

}  // namespace

void addLiveMapDirectives(Session& session) {
    session.addDirective(L"live-map-wait",
                         L".live-map-wait VIEWPORT [SECONDS]  run the host's run loop until the live map of the "
                         L"viewport has come in (at most SECONDS, 60 unless given)",
                         liveMapWait);
}

}  // namespace draxel_cli
