/*
 * Turns tile tasks into decoded images, from the disk cache when it has the tile and from the
 * network otherwise. Both sources end in onDataReady, which takes the bytes over and posts them to
 * the decoders; processData then settles the outcome, stores good downloads on disk and sends a
 * bad cached tile back to the network. m_pending holds each task from addTasks until it is
 * finished or cancelled, and whoever erases the id there decides whether the completion is called.
 * That completion runs without the fetcher's lock.
 */
#include "tiles/pipeline/tile_fetcher.h"

#include <cstring>
#include <memory>
#include <utility>

#include "tiles/pipeline/tile_disk_cache.h"
#include "tiles/core/tile_settings.h"

namespace {

// A transfer's first block; see giveBack.
constexpr unsigned kSpareBodyCapacity = KvGeoHTTPTransfer::kFirstBlockBytes;
constexpr size_t kMaxSpareBodies = 64;

void storeInDiskCache(const KvGeoTileKey& key, const KvGeoMemoryStream& stream) {
    if (KvGeoTileDiskCache* cache = tileDiskCache()) cache->store(key, stream);
}

void removeFromDiskCache(const KvGeoTileKey& key) {
    if (KvGeoTileDiskCache* cache = tileDiskCache()) cache->remove(key);
}

// The stream lives only for this call, so the completion has to take the bytes before it returns.
// Without a cache or a readable file it gets null, which sends the task to the network.
void loadFromDiskCache(const KvGeoTileDiskCacheRequest& request) {
    KvGeoTileDiskCache* cache = tileDiskCache();
    std::unique_ptr<KvGeoMemoryStream> stream(cache ? cache->load(request.key) : nullptr);
    if (request.completion) request.completion(stream.get());
}

bool startsWith(const KvGeoMemoryStream* stream, const unsigned char* signature, unsigned length) {
    // Strictly longer than the signature: a body that is nothing but the signature is no image.
    return stream->getSize() > length && std::memcmp(stream->getData(), signature, length) == 0;
}

}  // namespace

// Goes by the leading bytes alone, not by anything the server declared. On false, format is left
// as it was.
bool detectImageType(const KvGeoMemoryStream* stream, KvGiImageFormat& format) {
    static const unsigned char kJfif[] = {0xFF, 0xD8, 0xFF, 0xE0};
    static const unsigned char kPng[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    if (!stream || !stream->getData()) return false;
    if (startsWith(stream, kJfif, sizeof kJfif)) {
        format = kGiFormatJpeg;
        return true;
    }
    if (startsWith(stream, kPng, sizeof kPng)) {
        format = kGiFormatPng;
        return true;
    }
    return false;
}

uint32_t tileImageBudget(uint32_t imageWidth) {
    // Doubled in 64 bits, since a width of 2147483648 would wrap to 0 in 32. A width of 512 allows
    // sides up to 1024, if the ceiling is no lower; 0 stands for the default width.
    const uint64_t side = 2 * uint64_t(imageWidth ? imageWidth : kDefaultTileImageWidth);
    // Whatever the metadata claims: a service naming huge tiles must not drive decoding into
    // gigabytes.
    const uint64_t ceiling = static_cast<uint64_t>(tiles_settings::kMaxTilePixels);
    return static_cast<uint32_t>(side < ceiling ? side : ceiling);
}

bool decodeTileImage(const KvGeoMemoryStream* stream, KvGiImageBGRA32& image, uint32_t maxSide) {
    KvGiImageFormat format = kGiFormatUnknown;
    if (!detectImageType(stream, format)) return false;
    KvMvIntImgServices* services = getMvIntImgServices();
    if (!services) return false;
    // Straight into the tile's own array: a host image in between would cost a copy of every
    // tile. A few bytes may claim a huge image; the budget refuses it before memory is taken.
    return services->decodeBGRA32(stream->getData(), stream->getSize(), format, maxSide, maxSide, image);
}

// ---------------------------------------------------------------------------------------------

void KvGeoTileDiskCacheQueue::enqueue(const std::vector<std::pair<int64_t, KvGeoTileDiskCacheRequest>>& requests) {
    m_requests.enqueue(requests);
}

void KvGeoTileDiskCacheQueue::cancel(const std::vector<int64_t>& ids) { m_requests.cancel(ids); }

void KvGeoTileDiskCacheQueue::stop() { m_requests.stop(); }

void KvGeoTileDiskCacheQueue::run() {
    int64_t id = 0;
    KvGeoTileDiskCacheRequest request;
    while (m_requests.next(id, request)) {
        loadFromDiskCache(request);
        // Drops the captured task and its callback now; otherwise they would stay alive while next
        // waits for more work.
        request = KvGeoTileDiskCacheRequest();
    }
}

// ---------------------------------------------------------------------------------------------

KvGeoTileFetcherImpl::KvGeoTileFetcherImpl(KvGeoHTTPTransferPool* pool, KvGeoTileDiskCacheQueue* queue)
    : m_pool(pool), m_queue(queue), m_decoders(std::make_unique<KvGeoTileDecodePool>()) {}

// The fetcher owns the pool and the queue. The derived destructor has already stopped both and
// joined the disk thread by the time this runs.
KvGeoTileFetcherImpl::~KvGeoTileFetcherImpl() {
    // A decode that is running may still hand a task to the pool.
    m_decoders.reset();
    delete m_pool;
    delete m_queue;
}

std::vector<int64_t> KvGeoTileFetcherImpl::addTasks(const std::vector<Task>& tasks) {
    std::vector<int64_t> ids;
    ids.reserve(tasks.size());
    std::vector<std::pair<int64_t, KvGeoTileDiskCacheRequest>> fromDisk;
    std::vector<std::pair<int64_t, KvGeoHTTPTransferRequest>> fromNetwork;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (const Task& task : tasks) {
            const int64_t id = m_nextId++;
            KvGeoTileDiskCache* cache = tileDiskCache();
            // Only a hint from memory: if the file turns out missing or damaged, the load yields
            // null and the task moves to the network.
            if (cache && cache->contains(task.key)) {
                KvGeoTileDiskCacheRequest request;
                request.key = task.key;
                // The task is moved out when this runs, so the completion is good for one call
                // only.
                request.completion = [this, id, task](KvGeoMemoryStream* stream) mutable {
                    onDataReady(true, id, std::move(task), stream);
                };
                fromDisk.emplace_back(id, std::move(request));
            } else {
                KvGeoHTTPTransferRequest request;
                request.url = task.url;
                request.completion = [this, id, task](KvGeoMemoryStream* stream) mutable {
                    onDataReady(false, id, std::move(task), stream);
                };
                fromNetwork.emplace_back(id, std::move(request));
            }
            // Registered before either queue sees the id; a result for an id that is not pending
            // would be dropped.
            m_pending.emplace(id, task);
            ids.push_back(id);
        }
    }
    m_queue->enqueue(fromDisk);
    m_pool->enqueue(fromNetwork);
    return ids;
}

int64_t KvGeoTileFetcherImpl::addTask(const Task& task) { return addTasks({task}).front(); }

// Both the pool and the queue are told, because m_pending does not record where a task is and a
// failed disk load may have moved it to the network. A decode under way is not interrupted; its
// result is dropped in finishTask.
void KvGeoTileFetcherImpl::cancelTasks(const std::vector<int64_t>& ids) {
    std::vector<int64_t> cancelled;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (int64_t id : ids)
            if (m_pending.erase(id)) cancelled.push_back(id);
    }
    if (cancelled.empty()) return;
    m_pool->cancel(cancelled);
    m_queue->cancel(cancelled);
}

void KvGeoTileFetcherImpl::cancelTask(int64_t id) { cancelTasks({id}); }

// The capacity counts only when a new stream is made; a spare is handed out whatever its block
// size.
std::shared_ptr<KvGeoMemoryStream> KvGeoTileFetcherImpl::takeBody(unsigned capacity) {
    {
        std::lock_guard<std::mutex> guard(m_spareLock);
        if (!m_spareBodies.empty()) {
            std::shared_ptr<KvGeoMemoryStream> body = std::move(m_spareBodies.back());
            m_spareBodies.pop_back();
            return body;
        }
    }
    return std::make_shared<KvGeoMemoryStream>(capacity);
}

void KvGeoTileFetcherImpl::giveBack(std::shared_ptr<KvGeoMemoryStream> body) {
    // Only a block of a transfer's usual size, and only as many as transfers can be running and
    // decoders can hold: an answer that grew its block, or a burst, is not kept.
    if (!body || body.use_count() != 1 || !body->getData() || body->getCapacity() > kSpareBodyCapacity) return;
    // Emptied before it is shelved, so that takeBody hands out a stream with no old bytes in it.
    body->reset();
    std::lock_guard<std::mutex> guard(m_spareLock);
    if (m_spareBodies.size() < kMaxSpareBodies) m_spareBodies.push_back(std::move(body));
}

void KvGeoTileFetcherImpl::onDataReady(bool fromCache, int64_t id, Task task, KvGeoMemoryStream* stream) {
    // The bytes change hands without a copy; the stream keeps an empty block in exchange, as a
    // transfer that is used again wants.
    std::shared_ptr<KvGeoMemoryStream> body;
    if (stream) {
        // A disk stream is destroyed right after this call, so an exchange without a block will
        // do; a transfer gets a spare block to fill next time.
        body = fromCache ? std::make_shared<KvGeoMemoryStream>(0u) : takeBody(stream->getCapacity());
        body->swap(*stream);
    }
    m_decoders->post([this, fromCache, id, task = std::move(task), body = std::move(body)]() mutable {
        processData(fromCache, id, task, body.get());
        // Only after processData, which still reads the bytes to decode and store them.
        if (!fromCache) giveBack(std::move(body));
    });
}

// A task leaves here finished or sent to the network once more. The second round comes back with
// fromCache false, and those branches never fetch again, so a tile is refetched at most once.
void KvGeoTileFetcherImpl::processData(bool fromCache, int64_t id, const Task& task, const KvGeoMemoryStream* stream) {
    TaskResult result;
    if (!stream && fromCache) {
        // Gone or damaged on the disk (the cache has removed it): the service has the tile.
        fetchFromNetwork(id, task);
        return;
    }
    if (!stream) {
        result.status = kTaskFailed;
    } else if (stream->getSize() == 0) {
        result.status = kTaskEmpty;
        // An empty answer is kept as well, so the next request for this tile learns from the disk
        // that there is no imagery.
        if (!fromCache) storeInDiskCache(task.key, *stream);
    } else {
        KvGiImageBGRA32 image;
        if (decodeTileImage(stream, image, tileImageBudget(task.imageWidth))) {
            result.status = kTaskOk;
            result.image = KvGeoImageWrapper(std::move(image));
            // Stored only once it has decoded, so a broken download does not reach the disk.
            if (!fromCache) storeInDiskCache(task.key, *stream);
        } else if (fromCache) {
            // Removed before the new fetch starts: a later removal could delete the fresh file,
            // and until it is gone contains would keep offering the bad one.
            removeFromDiskCache(task.key);
            fetchFromNetwork(id, task);
            return;
        } else {
            result.status = kTaskUndecodable;
        }
    }
    finishTask(id, task, result);
}

void KvGeoTileFetcherImpl::fetchFromNetwork(int64_t id, const Task& task) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_pending.count(id)) return;
    }
    // A cancel that comes in between leaves a download nobody is told of (finishTask drops it).
    KvGeoHTTPTransferRequest request;
    request.url = task.url;
    request.completion = [this, id, task](KvGeoMemoryStream* stream) mutable {
        onDataReady(false, id, std::move(task), stream);
    };
    // Under the old id, which is still pending, so cancelTasks can reach the download.
    m_pool->enqueue({{id, std::move(request)}});
}

// The erase settles the race with cancelTasks: whichever removes the id first wins, and a task is
// completed once at most.
void KvGeoTileFetcherImpl::finishTask(int64_t id, const Task& task, TaskResult& result) {
    bool wasPending;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        wasPending = m_pending.erase(id) > 0;
    }
    // Called after the lock is released, because a completion may add tasks, as the download
    // manager does when it climbs to a parent tile, and addTasks takes the same lock.
    if (wasPending && task.completion) task.completion(id, task, result);
}

// ---------------------------------------------------------------------------------------------

KvGeoTileFetcherThreads::KvGeoTileFetcherThreads(KvGeoHTTPTransferPool* pool, KvGeoTileDiskCacheQueue* queue)
    : KvGeoTileFetcherImpl(pool, queue) {
    m_diskCacheThread = std::thread([this] { m_queue->run(); });
}

// Stopping the queue lets run leave its loop, and the join must come before the base destructor
// deletes that queue. Decodes may still be running here; the pool object they enqueue to exists
// until the base has ended them.
KvGeoTileFetcherThreads::~KvGeoTileFetcherThreads() {
    m_pool->stop();
    m_queue->stop();
    if (m_diskCacheThread.joinable()) m_diskCacheThread.join();
}
