#include "directives_livemap.h"

#include <chrono>
#include <sstream>

#include "draxel/editor.h"
#include "draxel/geo_map_types.h"
#include "draxel/viewport.h"
#include "draxel_testing/graphics.h"
#include "draxel_testing/host_testing.h"
#include "draxel_testing/live_maps.h"
#include "script.h"

namespace draxel_cli {

namespace {

constexpr int kDefaultSeconds = 60;
// The tiles of the viewport's live map whose image has come.
size_t tilesArrived(int number) { return draxel_testing::liveMapTiles(number).withImage; }

// The whole text must be the number: "30s" uses two of three characters and fails. By then value
// already holds 30, so callers must not use it after a false result.
bool wholeNumber(const std::wstring& text, int& value) {
    try {
        size_t used = 0;
        value = std::stoi(text, &used);
        return used == text.size();
    } catch (...) {
        return false;
    }
}

// The map has come in when a batch of its downloads has finished (the map calls back once
// the display is refreshed) and nothing is downloading any more. A map that comes on while
// the loop runs is waited for too; one that goes is waited for again when it comes back.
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
    draxel_testing::LiveMapQueries queries;
    if (!queries.find()) {
        kvutPrintf(L"\nThe live-map queries of Mappix cannot be found: the module is not loaded.\n");
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    draxel_testing::LiveMapWatch watch(queries, number);
    bool mapShown = false, downloading = false;
    const bool cameIn = draxel_testing::pumpUntil(
        [&] {
            const KvViewport* viewport = draxel_testing::viewport(number);
            mapShown = viewport && queries.getLiveMapType(viewport) != kOff;
            downloading = mapShown && queries.isLiveMapDownloadInProgress(viewport);
            if (!mapShown) {
                watch.forget();
            } else {
                watch.listen();
            }
            return watch.listening() && watch.batchFinished() && !downloading;
        },
        deadline);
    watch.stop();
    if (cameIn) {
        kvutPrintf(L"\nThe live map of viewport %d has come in: %d tiles.\n", number,
                   static_cast<int>(tilesArrived(number)));
        return true;
    }
    const wchar_t* why = !mapShown     ? L"It shows no live map."
                         : downloading ? L"Its tiles are still downloading."
                                       : L"Its map was not updated.";
    kvutPrintf(L"\nThe live map of viewport %d did not come in within %d %s. %s\n", number, seconds,
               seconds == 1 ? L"second" : L"seconds", why);
    return false;
}

}  // namespace

void addLiveMapDirectives(Session& session) {
    session.addDirective(L"live-map-wait",
                         L".live-map-wait VIEWPORT [SECONDS]  run the host's run loop until the live map of the "
                         L"viewport has come in: a batch of its downloads has finished and none is left (at most "
                         L"SECONDS, 60 unless given)",
                         liveMapWait);
}

}  // namespace draxel_cli
