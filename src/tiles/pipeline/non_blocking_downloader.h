#pragma once
// Tiles for a live map without blocking the main thread. The map tells the downloader, on every
// update, the whole set of tiles it still lacks; the downloader keeps what is already
// requested, requests what is new and cancels what is no longer wanted. Results arrive on the
// fetcher's workers and are handed to the map's callback on the main thread through the host's
// run loop, so no worker ever touches the map.
//
// Everything but the download manager's callback runs on the main thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>

#include "tiles/core/image_wrapper.h"
#include "tiles/providers/map_provider.h"
#include "tiles/pipeline/tile_download_manager.h"
#include "tiles/core/tile_key.h"

// (tile, image, ok) with the download manager's meaning; the client may take the pixels.
using KvGeoTileReadyCallback = std::function<void(const KvGeoTileKey& key, KvGeoImageWrapper& image, bool ok)>;

class KvGeoNonBlockingDownloader {
public:
    // The manager is shared, not owned; it must outlive the downloader.
    explicit KvGeoNonBlockingDownloader(KvGeoTileDownloadManager* manager);
    // Cancels every pending request and removes every delivery not yet run: no callback comes
    // afterwards.
    ~KvGeoNonBlockingDownloader();
    KvGeoNonBlockingDownloader(const KvGeoNonBlockingDownloader&) = delete;
    KvGeoNonBlockingDownloader& operator=(const KvGeoNonBlockingDownloader&) = delete;

    // keys is every tile still wanted. A key already requested is not requested again (its
    // callback is replaced); keys no longer in the set are cancelled. An empty callback
    // changes nothing.
    void requestTiles(const std::set<KvGeoTileKey>& keys, const KvGeoTileReadyCallback& callback,
                      KvGeoUrlProvider* provider);
    // Downloads still pending (a delivery's own tile is counted out before its callback runs).
    size_t pendingCount() const { return m_wanted.size(); }

private:
    struct Wanted {
        int64_t requestId = 0;
        KvGeoTileReadyCallback callback;
    };
    struct Result {
        bool ok = false;
        KvGeoImageWrapper image;
        int64_t taskId = 0;
        // The request that produced it.
        int64_t requestId = 0;
    };

    void onTileReady(int64_t id, const KvGeoTileKey& key, KvGeoImageWrapper& image, bool ok);
    void deliver(const KvGeoTileKey& key);
    void removeRunLoopTasks();

    // Main thread only.
    std::map<KvGeoTileKey, Wanted> m_wanted;
    // Guarded by m_lock: written by the workers, emptied on the main thread.
    std::map<KvGeoTileKey, Result> m_results;
    std::mutex m_lock;
    KvGeoTileDownloadManager* m_manager;
};
