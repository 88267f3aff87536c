/*
 * Finds three functions of KvGeoLocation by signature at run time, registers one completion
 * callback for each viewport that exists, and pumps the host's loop between checks. The callbacks
 * only set flags, which the loop reads together with the in-progress query. Callbacks that were
 * registered are removed on success and on time-out alike.
 */
#include "support/live_map_wait.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "draxel/rx.h"
#include "draxel_testing/graphics.h"
#include "draxel_testing/host_testing.h"
#include "livemap/live_map_queries.h"

namespace test_support {

namespace {

struct Queries {
    decltype(&KvGeoLocation::isLiveMapDownloadInProgress) isLiveMapDownloadInProgress = nullptr;
    decltype(&KvGeoLocation::registerDownloadCompletedReactor) registerDownloadCompletedReactor = nullptr;
    decltype(&KvGeoLocation::removeDownloadCompletedReactor) removeDownloadCompletedReactor = nullptr;

    bool find() {
        return lookUp(isLiveMapDownloadInProgress, "KvGeoLocation::isLiveMapDownloadInProgress(KvViewport const*)") &&
               lookUp(registerDownloadCompletedReactor,
                      "KvGeoLocation::registerDownloadCompletedReactor(std::function<void ()> const&, KvViewport const*)") &&
               lookUp(removeDownloadCompletedReactor, "KvGeoLocation::removeDownloadCompletedReactor(int, KvViewport const*)");
    }
    template <class Fn>
    static bool lookUp(Fn& fn, const char* signature) {
        // The cast is unchecked: the signature text must name a function of exactly the type of
        // fn, so a changed declaration needs its string in find() changed too.
        fn = reinterpret_cast<Fn>(kvrxDynamicLinker()->getSymbolAddress(L"Mappix", signature));
        return fn != nullptr;
    }
};

struct Waited {
    int number = 0;
    // Zero means not registered yet.
    int32_t id = 0;
    // Shared with the callback, which holds its own reference, so the flag stays valid wherever
    // the vector moves this entry.
    std::shared_ptr<bool> finished = std::make_shared<bool>(false);
};

}  // namespace

bool waitForLiveMaps(const std::vector<int>& viewportNumbers, int limitMs) {
    Queries queries;
    if (!queries.find()) return false;
    std::vector<Waited> maps;
    for (int number : viewportNumbers) maps.push_back({number});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    bool done = false;
    for (;;) {
        done = true;
        for (Waited& map : maps) {
            const KvViewport* viewport = draxel_testing::viewport(map.number);
            // A viewport that is missing now, or whose registration gave 0, is tried again on the
            // next pass.
            if (viewport && map.id == 0) {
                map.id = queries.registerDownloadCompletedReactor([finished = map.finished] { *finished = true; },
                                                                  viewport);
            }
            // A finished batch alone is not enough, since more tiles may be loading by now. The
            // query comes last, so a map without a registration is never asked.
            done = done && map.id != 0 && *map.finished && !queries.isLiveMapDownloadInProgress(viewport);
        }
        // Checked after the maps and before pumping: even a limit of 0 gets one full check, and
        // success on the last pass still counts.
        if (done || std::chrono::steady_clock::now() >= deadline) break;
        draxel_testing::waitForPostedTasks(20);
        draxel_testing::pump();
    }
    for (const Waited& map : maps)
        if (map.id != 0) queries.removeDownloadCompletedReactor(map.id, draxel_testing::viewport(map.number));
    return done;
}

}  // namespace test_support
