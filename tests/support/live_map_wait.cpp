#include "support/live_map_wait.h"

#include <chrono>
#include <memory>

#include "draxel/viewport.h"
#include "draxel_testing/graphics.h"
#include "draxel_testing/host_testing.h"
#include "draxel_testing/live_maps.h"

namespace test_support {

namespace {

// Every tile the viewport's live map shows has its image (a tile whose image has not come yet
// draws nothing).
bool everyTileArrived(int number) {
    if (!draxel_testing::viewport(number)) return false;
    const draxel_testing::LiveMapTiles tiles = draxel_testing::liveMapTiles(number);
    return tiles.withImage == tiles.shown;
}


}  // namespace

bool waitForLiveMaps(const std::vector<int>& viewportNumbers, int limitMs) {
    draxel_testing::LiveMapQueries queries;
    if (!queries.find()) return false;
    std::vector<std::unique_ptr<draxel_testing::LiveMapWatch>> maps;
    for (int number : viewportNumbers) maps.push_back(std::make_unique<draxel_testing::LiveMapWatch>(queries, number));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    return draxel_testing::pumpUntil(
        [&] {
            bool done = true;
            for (size_t i = 0; i < maps.size(); ++i) {
                draxel_testing::LiveMapWatch& map = *maps[i];
                map.listen();
                done = done && map.listening() && map.batchFinished() &&
                       !queries.isLiveMapDownloadInProgress(draxel_testing::viewport(viewportNumbers[i])) &&
                       everyTileArrived(viewportNumbers[i]);
            }
            return done;
        },
        deadline);
}

}  // namespace test_support
