#pragma once
// The request layer between the tile clients and the fetcher. Each requested key becomes a
// fetch task with the provider's URL; the client's callback is called once per request on the
// worker that finished it. A tile the service has no imagery for (empty) is answered with the
// covering part of its nearest ancestor that has some; requests that need the same ancestor
// share its fetch.
//
// Every operation holds the manager's lock for its whole body, callbacks included, so once
// cancelRequests returns no callback for those ids can come. A callback must not call back into
// the manager.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "tiles/core/image_wrapper.h"
#include "tiles/providers/map_provider.h"
#include "tiles/pipeline/tile_fetcher.h"
#include "tiles/core/tile_key.h"

// (request id, requested tile, image, ok). The client may take the pixels out of the image.
using KvGeoTileCallback = std::function<void(int64_t id, const KvGeoTileKey& key, KvGeoImageWrapper& image, bool ok)>;

class KvGeoTileDownloadManager {
public:
    // Takes ownership of the fetcher.
    explicit KvGeoTileDownloadManager(KvGeoTileFetcher* fetcher);
    // Cancels everything outstanding (no callback), then destroys the fetcher, whose workers
    // are joined.
    ~KvGeoTileDownloadManager();
    KvGeoTileDownloadManager(const KvGeoTileDownloadManager&) = delete;
    KvGeoTileDownloadManager& operator=(const KvGeoTileDownloadManager&) = delete;

    // One request id per key, in key order. provider may be null (the tasks get empty URLs).
    std::vector<int64_t> requestTiles(const std::vector<KvGeoTileKey>& keys, const KvGeoTileCallback& callback,
                                      KvGeoUrlProvider* provider);
    // Ids the manager does not hold are ignored.
    void cancelRequests(const std::vector<int64_t>& ids);

private:
    struct Request {
        KvGeoTileKey key;
        KvGeoTileCallback callback;
        KvGeoUrlProvider* provider = nullptr;
    };
    struct Ancestor {
        int64_t fetchId = 0;
        std::map<int64_t, Request> waiters;
    };

    void onTaskCompleted(int64_t id, const KvGeoTileFetcher::Task& task, KvGeoTileFetcher::TaskResult& result);
    bool completeDirect(int64_t id, const KvGeoTileFetcher::Task& task, KvGeoTileFetcher::TaskResult& result);
    bool completeShared(int64_t id, const KvGeoTileFetcher::Task& task, KvGeoTileFetcher::TaskResult& result);
    void requestAncestor(const KvGeoTileKey& ancestor, const std::map<int64_t, Request>& waiters);

    std::map<int64_t, Request> m_direct;
    std::map<KvGeoTileKey, Ancestor> m_ancestors;
    std::map<int64_t, KvGeoTileKey> m_climbed;
    std::mutex m_lock;
    KvGeoTileFetcher::Completion m_completion;
    KvGeoTileFetcher* m_fetcher;
};

// Same map type, the quad key's parent (empty at level 1).
KvGeoTileKey parentTileKey(const KvGeoTileKey& key);
// The part of the ancestor's image that covers the descendant, unscaled; the empty image when
// the descendant is not below the ancestor's level or lies so deep that it covers no pixel.
KvGeoImageWrapper cropDescendantImage(const KvGeoTileKey& ancestor, const KvGeoImageWrapper& ancestorImage,
                                      const KvGeoTileKey& descendant);

// A whole pipeline: transfer pool, disk-cache queue, fetcher with its two started workers, and
// the manager that owns them.
KvGeoTileDownloadManager* createTileDownloadManager(const KvGeoHTTPTransferLimits& limits = {});
