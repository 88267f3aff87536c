#pragma once
// Fetches a whole list of tiles for a caller that waits for them (a map-image capture): asks
// the download manager for all of them at once and blocks until every tile is answered, one
// tile fails, or no answer has come for the wait time-out. The answer maps each tile that
// arrived to its image; it is partial when the download stopped early, and the caller
// compares its size with the number of tiles it asked for.

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "tiles/core/auto_reset_event.h"
#include "tiles/core/image_wrapper.h"
#include "tiles/providers/map_provider.h"
#include "tiles/core/progress_meter.h"
#include "tiles/pipeline/tile_download_manager.h"
#include "tiles/core/tile_key.h"

class KvGeoBlockingDownloader {
public:
    static constexpr uint32_t kDefaultWaitTimeoutMs = 60000;

    // Neither is owned; the meter may be null. The time-out applies to each wait for the next
    // answer, not to the whole download.
    KvGeoBlockingDownloader(KvGeoTileDownloadManager* manager, KvGeoProgressMeter* meter,
                            uint32_t waitTimeoutMs = kDefaultWaitTimeoutMs);
    KvGeoBlockingDownloader(const KvGeoBlockingDownloader&) = delete;
    KvGeoBlockingDownloader& operator=(const KvGeoBlockingDownloader&) = delete;

    // Keys are distinct. When it returns every request has been answered or cancelled, so the
    // downloader may be destroyed.
    std::map<KvGeoTileKey, KvGeoImageWrapper> download(const std::vector<KvGeoTileKey>& keys,
                                                       KvGeoUrlProvider* provider);

    // How the last download ended early, if it did.
    bool failed();
    bool timedOut();

private:
    void reportProgress(std::unique_lock<std::mutex>& guard, int32_t done);
    void onTileDownloaded(int64_t id, const KvGeoTileKey& key, KvGeoImageWrapper& image, bool ok);

    KvGeoAutoResetEvent m_event;
    std::mutex m_lock;
    std::map<KvGeoTileKey, KvGeoImageWrapper> m_results;
    KvGeoTileDownloadManager* m_manager;
    int32_t m_remaining = 0;
    const uint32_t m_waitTimeoutMs;
    bool m_failed = false;
    bool m_timedOut = false;
    KvGeoProgressMeter* m_meter;
};
