#include "support/live_map_wait.h"

#include <chrono>
#include <cstdint>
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

struct Waited {
    int number = 0;
    int32_t id = 0;
    std::shared_ptr<bool> finished = std::make_shared<bool>(false);
};

}  // namespace

bool waitForLiveMaps(const std::vector<int>& viewportNumbers, int limitMs) {
    draxel_testing::LiveMapQueries queries;
    if (!queries.find()) return false;
    std::vector<Waited> maps;
    for (int number : viewportNumbers) maps.push_back({number});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    bool done = false;
    for (;;) {
        done = true;
        for (Waited& map : maps) {
            const KvViewport* viewport = draxel_testing::viewport(map.number);
            if (viewport && map.id == 0) {
                map.id = queries.registerDownloadCompletedReactor([finished = map.finished] { *finished = true; },
                                                                  viewport);
            }
            done = done && map.id != 0 && *map.finished && !queries.isLiveMapDownloadInProgress(viewport) &&
                   everyTileArrived(map.number);
        }
        if (done || std::chrono::steady_clock::now() >= deadline) break;
        draxel_testing::waitForPostedTasks(20);
        draxel_testing::pump();
    }
    for (const Waited& map : maps)
        if (map.id != 0) queries.removeDownloadCompletedReactor(map.id, draxel_testing::viewport(map.number));
    return done;
}

}  // namespace test_support
