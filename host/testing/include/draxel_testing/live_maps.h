#pragma once
// Testing API of the Mappix live maps a session shows: the module's exported live-map queries,
// found as another module finds them (through the host's dynamic linker under the module's
// service, by their signatures), and how far a viewport's map has come in. Tests and the
// command-line host wait for the maps with these, each in its own way.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "draxel/geo_map_types.h"
#include "draxel/viewport.h"

namespace draxel_testing {

struct LiveMapQueries {
    bool (*isLiveMapDownloadInProgress)(const KvViewport*) = nullptr;
    KvGeoMapType (*getLiveMapType)(const KvViewport*) = nullptr;
    int32_t (*registerDownloadCompletedReactor)(const std::function<void()>&, const KvViewport*) = nullptr;
    void (*removeDownloadCompletedReactor)(int32_t, const KvViewport*) = nullptr;

    // False, with the queries null, when the module is not loaded.
    DRAXEL_API bool find();
};

// Hears when a batch of the downloads of a viewport's live map has finished (the map calls
// back once the display is refreshed), from when it listens on.
class DRAXEL_API LiveMapWatch {
public:
    LiveMapWatch(const LiveMapQueries& queries, int viewportNumber);
    ~LiveMapWatch();  // stops listening
    LiveMapWatch(const LiveMapWatch&) = delete;
    LiveMapWatch& operator=(const LiveMapWatch&) = delete;

    // Starts listening when it does not yet and the viewport is shown; answers whether it
    // listens.
    bool listen();
    // Stops listening.
    void stop();
    // Forgets a map that went (its callbacks with it): the next listen starts afresh.
    void forget();
    bool listening() const { return m_id != 0; }
    bool batchFinished() const { return *m_finished; }

private:
    const LiveMapQueries& m_queries;
    int m_number;
    int32_t m_id = 0;
    std::shared_ptr<bool> m_finished = std::make_shared<bool>(false);
};

// The live map's tiles in a shown viewport: those it shows, and those of them that draw their
// image (a tile still waiting for its image, or whose download failed, is shown but draws
// nothing). None for a viewport not shown.
struct LiveMapTiles {
    size_t shown = 0;
    size_t withImage = 0;
};
DRAXEL_API LiveMapTiles liveMapTiles(int viewportNumber);

}  // namespace draxel_testing
