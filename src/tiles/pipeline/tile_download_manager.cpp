/*
 * Tracks which tile requests are still owed a callback and moves them between three maps. A new
 * request sits in m_direct under the id of its own fetch; when that fetch comes back empty, the
 * request joins the waiters of an entry in m_ancestors, and m_climbed notes which entry that is.
 * Completions arrive through m_completion, which tries the direct map first and the shared
 * ancestors next. A completion that matches neither was cancelled meanwhile and is dropped.
 */
#include "tiles/pipeline/tile_download_manager.h"

#include <new>
#include <utility>

// The same completion goes into every task, for requested tiles and ancestors alike. It captures
// this, so the manager must outlive the workers that call it; the destructor sees to that by
// deleting the fetcher before the maps and the lock go.
KvGeoTileDownloadManager::KvGeoTileDownloadManager(KvGeoTileFetcher* fetcher) : m_fetcher(fetcher) {
    m_completion = [this](int64_t id, const KvGeoTileFetcher::Task& task, KvGeoTileFetcher::TaskResult& result) {
        onTaskCompleted(id, task, result);
    };
}

KvGeoTileDownloadManager::~KvGeoTileDownloadManager() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The ids in m_climbed are not collected: their own fetches have already completed, and
        // only the ancestor's fetch still runs for them.
        std::vector<int64_t> ids;
        for (const auto& [id, request] : m_direct) ids.push_back(id);
        for (const auto& [key, ancestor] : m_ancestors) ids.push_back(ancestor.fetchId);
        if (m_fetcher) m_fetcher->cancelTasks(ids);
        m_direct.clear();
        m_ancestors.clear();
        m_climbed.clear();
    }
    // Outside the lock: a completion already running on a worker takes it, finds nothing and
    // returns, so the workers can be joined.
    delete m_fetcher;
    m_fetcher = nullptr;
}

std::vector<int64_t> KvGeoTileDownloadManager::requestTiles(const std::vector<KvGeoTileKey>& keys,
                                                            const KvGeoTileCallback& callback,
                                                            KvGeoUrlProvider* provider) {
    // Held until m_direct is filled: a worker may finish a task before addTasks returns, and its
    // completion must wait here, or it would find no record and the request would go unanswered.
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<KvGeoTileFetcher::Task> tasks;
    tasks.reserve(keys.size());
    const uint32_t imageWidth = provider ? provider->imageWidth() : 0;
    for (const KvGeoTileKey& key : keys)
        tasks.push_back({key, provider ? provider->tileUrl(key) : std::string(), m_completion, imageWidth});
    std::vector<int64_t> ids = m_fetcher->addTasks(tasks);
    // The fetch id doubles as the request id the client sees, and the request keeps it however far
    // it climbs.
    for (size_t i = 0; i < ids.size() && i < tasks.size(); ++i) m_direct[ids[i]] = Request{tasks[i].key, callback, provider};
    return ids;
}

void KvGeoTileDownloadManager::cancelRequests(const std::vector<int64_t>& ids) {
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<int64_t> fetches;
    for (int64_t id : ids) {
        // Still on its own fetch, which serves no other request, so that fetch can go too.
        if (m_direct.erase(id)) {
            fetches.push_back(id);
            continue;
        }
        auto climbed = m_climbed.find(id);
        if (climbed == m_climbed.end()) continue;
        // Copied, because erasing the entry destroys the key it holds.
        const KvGeoTileKey ancestorKey = climbed->second;
        m_climbed.erase(climbed);
        auto ancestor = m_ancestors.find(ancestorKey);
        if (ancestor == m_ancestors.end()) continue;
        ancestor->second.waiters.erase(id);
        // A shared fetch ends only with its last waiter: with requests 4 and 5 on one ancestor,
        // cancelling 4 leaves the fetch running for 5.
        if (ancestor->second.waiters.empty()) {
            fetches.push_back(ancestor->second.fetchId);
            m_ancestors.erase(ancestor);
        }
    }
    m_fetcher->cancelTasks(fetches);
}

void KvGeoTileDownloadManager::onTaskCompleted(int64_t id, const KvGeoTileFetcher::Task& task,
                                               KvGeoTileFetcher::TaskResult& result) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!completeDirect(id, task, result)) completeShared(id, task, result);
}

bool KvGeoTileDownloadManager::completeDirect(int64_t id, const KvGeoTileFetcher::Task& task,
                                              KvGeoTileFetcher::TaskResult& result) {
    auto found = m_direct.find(id);
    if (found == m_direct.end()) return false;
    const Request request = found->second;
    m_direct.erase(found);
    switch (result.status) {
        case KvGeoTileFetcher::kTaskOk:
            if (request.callback) request.callback(id, task.key, result.image, true);
            break;
        case KvGeoTileFetcher::kTaskEmpty: {
            const KvGeoTileKey parent = parentTileKey(task.key);
            if (parent.quadKey.isValid()) {
                // No callback yet: the request goes on under the same id as a waiter for the
                // parent, so an empty 0231 asks for 023 next.
                requestAncestor(parent, {{id, request}});
            } else {
                // Level 1 has nothing above it: the service simply has no imagery there.
                KvGeoImageWrapper empty;
                if (request.callback) request.callback(id, task.key, empty, true);
            }
            break;
        }
        // A failed or undecodable answer does not climb; only an empty one says that the service
        // has no imagery here.
        default: {
            KvGeoImageWrapper empty;
            if (request.callback) request.callback(id, task.key, empty, false);
            break;
        }
    }
    return true;
}

// The tile key finds the record, the fetch id proves it is the right one. Say fetch 7 loses its
// last waiter while its completion waits for the lock, and a new climb records fetch 9 for the
// same tile: 7 must not consume the waiters of 9.
bool KvGeoTileDownloadManager::completeShared(int64_t id, const KvGeoTileFetcher::Task& task,
                                              KvGeoTileFetcher::TaskResult& result) {
    auto found = m_ancestors.find(task.key);
    // A record for this tile made by a later climb waits for a fetch of its own.
    if (found == m_ancestors.end() || found->second.fetchId != id) return false;
    const std::map<int64_t, Request> waiters = std::move(found->second.waiters);
    m_ancestors.erase(found);
    const KvGeoTileKey parent = parentTileKey(task.key);
    if (result.status == KvGeoTileFetcher::kTaskOk) {
        for (const auto& [waiterId, waiter] : waiters) {
            m_climbed.erase(waiterId);
            // Each waiter gets a crop of its own, so a callback that takes the pixels leaves the
            // ancestor's image whole for the next one.
            KvGeoImageWrapper crop = cropDescendantImage(task.key, result.image, waiter.key);
            if (waiter.callback) waiter.callback(waiterId, waiter.key, crop, true);
        }
    } else if (result.status == KvGeoTileFetcher::kTaskEmpty && parent.quadKey.isValid()) {
        // One level further up with all waiters together; their m_climbed entries are overwritten
        // there, not erased here.
        requestAncestor(parent, waiters);
    } else {
        KvGeoImageWrapper empty;
        for (const auto& [waiterId, waiter] : waiters) {
            m_climbed.erase(waiterId);
            if (waiter.callback) waiter.callback(waiterId, waiter.key, empty, false);
        }
    }
    return true;
}

void KvGeoTileDownloadManager::requestAncestor(const KvGeoTileKey& ancestor, const std::map<int64_t, Request>& waiters) {
    if (waiters.empty()) return;
    auto found = m_ancestors.find(ancestor);
    if (found == m_ancestors.end()) {
        // The first waiter's provider supplies the URL and width for everybody; waiters that join
        // a fetch already running have no say in either.
        KvGeoUrlProvider* provider = waiters.begin()->second.provider;
        KvGeoTileFetcher::Task task{ancestor, provider ? provider->tileUrl(ancestor) : std::string(), m_completion,
                                    provider ? provider->imageWidth() : 0};
        const int64_t fetchId = m_fetcher->addTask(task);
        m_ancestors.emplace(ancestor, Ancestor{fetchId, waiters});
    } else {
        found->second.waiters.insert(waiters.begin(), waiters.end());
    }
    // Lets cancelRequests get from a request id to the ancestor it waits for.
    for (const auto& [waiterId, waiter] : waiters) m_climbed[waiterId] = ancestor;
}

KvGeoTileKey parentTileKey(const KvGeoTileKey& key) { return KvGeoTileKey(key.mapType, key.quadKey.parentKey()); }

// Halves the window once per level below the ancestor and shifts it by the digit. For a 256 by 256
// image of tile 0 and descendant 031, digit 3 gives 128 by 128 at column 128, row 128; digit 1
// then gives 64 by 64 at column 192, row 128. Only the key lengths are compared, so the caller
// must pass a true descendant.
KvGeoImageWrapper cropDescendantImage(const KvGeoTileKey& ancestor, const KvGeoImageWrapper& ancestorImage,
                                      const KvGeoTileKey& descendant) {
    const unsigned top = ancestor.quadKey.length();
    const unsigned depth = descendant.quadKey.length();
    const KvGiPixelBGRA32* source = ancestorImage.image();
    if (top >= depth || !source) return KvGeoImageWrapper();
    const uint32_t stride = ancestorImage.width();
    uint32_t w = ancestorImage.width();
    uint32_t h = ancestorImage.height();
    uint32_t row = 0, column = 0;
    for (unsigned i = top; i < depth; ++i) {
        w /= 2;
        h /= 2;
        // A side of 256 reaches one pixel after eight levels; the ninth leaves nothing to copy.
        if (w == 0 || h == 0) return KvGeoImageWrapper();
        const char digit = descendant.quadKey[i];
        if (digit == '1' || digit == '3') column += w;
        if (digit == '2' || digit == '3') row += h;
    }
    // Every pixel is copied in below.
    auto* pixels = KvGiPixelBGRA32::allocateUninitialised(size_t(w) * h);
    if (!pixels) return KvGeoImageWrapper();
    for (uint32_t r = 0; r < h; ++r)
        for (uint32_t c = 0; c < w; ++c) pixels[size_t(r) * w + c] = source[size_t(r + row) * stride + c + column];
    return KvGeoImageWrapper(KvGiImageBGRA32(pixels, w, h));
}

// Ownership is a chain: the manager deletes the fetcher, and the fetcher deletes the pool and the
// queue.
KvGeoTileDownloadManager* createTileDownloadManager(const KvGeoHTTPTransferLimits& limits) {
    auto* pool = new KvGeoHTTPTransferPool(limits);
    auto* queue = new KvGeoTileDiskCacheQueue();
    return new KvGeoTileDownloadManager(new KvGeoTileFetcherThreads(pool, queue));
}
