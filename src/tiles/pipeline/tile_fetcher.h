#pragma once
// The tile fetcher: turns fetch tasks (tile key, URL, completion) into decoded tile images. A
// tile the disk cache holds is read on the disk-cache worker, any other is downloaded through
// the transfer pool on the process's download worker. Either worker hands the bytes on to the fetcher's
// decoders, where they are classified, decoded, cached (or removed from the cache) and handed
// to the task's completion.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "draxel/gi_image.h"
#include "draxel/image_services.h"
#include "tiles/core/auto_reset_event.h"
#include "tiles/core/image_wrapper.h"
#include "tiles/core/keyed_work_queue.h"
#include "tiles/core/memory_stream.h"
#include "tiles/core/tile_key.h"
#include "tiles/net/transfer_pool.h"
#include "tiles/pipeline/tile_decode_pool.h"

class KvGeoTileFetcher {
public:
    enum TaskStatus : int32_t {
        kTaskOk = 0,           // the bytes decoded; the image holds the tile
        kTaskEmpty = 1,        // zero bytes: the server has no imagery for this tile
        kTaskFailed = 2,       // no bytes: the transfer failed, or the cached file was unreadable
        kTaskUndecodable = 3,  // bytes that are not a JPEG or PNG we read, or fail to decode
    };
    struct TaskResult {
        int32_t status = kTaskFailed;
        // A new empty image unless the status is kTaskOk.
        KvGeoImageWrapper image;
    };
    struct Task;
    using Completion = std::function<void(int64_t id, const Task& task, TaskResult& result)>;
    struct Task {
        KvGeoTileKey key;
        std::string url;
        Completion completion;
        // The provider's tile image width; an image wider or higher than twice it (or than the
        // tile pixel ceiling) is refused before it is decoded. 0: the tile system's 256 pixels.
        uint32_t imageWidth = 0;
    };

    virtual ~KvGeoTileFetcher() = default;
    // One id per task, in task order; ids start at 1 and are never reused.
    virtual std::vector<int64_t> addTasks(const std::vector<Task>& tasks) = 0;
    virtual int64_t addTask(const Task& task) = 0;
    // A cancelled task's completion never runs; ids no longer pending are ignored.
    virtual void cancelTasks(const std::vector<int64_t>& ids) = 0;
    virtual void cancelTask(int64_t id) = 0;
};

struct KvGeoTileDiskCacheRequest {
    KvGeoTileKey key;
    // The file's bytes, or null when it could not be read.
    std::function<void(KvGeoMemoryStream*)> completion;
};

// The disk-cache worker's queue: reads cached tile files, lowest id first.
class KvGeoTileDiskCacheQueue {
public:
    KvGeoTileDiskCacheQueue() = default;
    KvGeoTileDiskCacheQueue(const KvGeoTileDiskCacheQueue&) = delete;
    KvGeoTileDiskCacheQueue& operator=(const KvGeoTileDiskCacheQueue&) = delete;

    void enqueue(const std::vector<std::pair<int64_t, KvGeoTileDiskCacheRequest>>& requests);
    // Ids not queued are ignored.
    void cancel(const std::vector<int64_t>& ids);
    void stop();
    // The disk-cache thread's body; returns after stop.
    void run();

private:
    KvGeoKeyedWorkQueue<KvGeoTileDiskCacheRequest> m_requests;
};

class KvGeoTileFetcherImpl : public KvGeoTileFetcher {
public:
    // Takes ownership of both.
    KvGeoTileFetcherImpl(KvGeoHTTPTransferPool* pool, KvGeoTileDiskCacheQueue* queue);
    // Only after the disk-cache worker has ended and the pool has stopped: queued requests,
    // bodies not yet decoded and pending tasks are dropped; a decode already running finishes
    // first.
    ~KvGeoTileFetcherImpl() override;

    std::vector<int64_t> addTasks(const std::vector<Task>& tasks) override;
    int64_t addTask(const Task& task) override;
    void cancelTasks(const std::vector<int64_t>& ids) override;
    void cancelTask(int64_t id) override;

protected:
    KvGeoHTTPTransferPool* m_pool;
    KvGeoTileDiskCacheQueue* m_queue;

private:
    // On the worker that has the bytes (null: none): takes them and posts their decoding.
    void onDataReady(bool fromCache, int64_t id, Task task, KvGeoMemoryStream* stream);
    // On a decoder.
    void processData(bool fromCache, int64_t id, const Task& task, const KvGeoMemoryStream* stream);
    void finishTask(int64_t id, const Task& task, TaskResult& result);
    // A cached copy that cannot be used: the task goes to the network instead of failing.
    void fetchFromNetwork(int64_t id, const Task& task);

    // A body block for a network answer, one that a decoded tile gave back if any.
    std::shared_ptr<KvGeoMemoryStream> takeBody(unsigned capacity);
    void giveBack(std::shared_ptr<KvGeoMemoryStream> body);

    std::map<int64_t, Task> m_pending;
    int64_t m_nextId = 1;
    std::mutex m_lock;
    // Blocks of bodies already decoded, for the next answers: a tile then costs no new block.
    std::vector<std::shared_ptr<KvGeoMemoryStream>> m_spareBodies;
    std::mutex m_spareLock;
    std::unique_ptr<KvGeoTileDecodePool> m_decoders;
};

// The fetcher with its disk-cache thread, started in the constructor; its downloads go through
// the process's download worker.
class KvGeoTileFetcherThreads : public KvGeoTileFetcherImpl {
public:
    KvGeoTileFetcherThreads(KvGeoHTTPTransferPool* pool, KvGeoTileDiskCacheQueue* queue);
    // Stops the pool (once it returns none of its completions runs) and the disk-cache worker,
    // and waits for the latter.
    ~KvGeoTileFetcherThreads() override;

private:
    std::thread m_diskCacheThread;
};

// Only a JPEG that starts with its JFIF segment and a PNG are tile images.
bool detectImageType(const KvGeoMemoryStream* stream, KvGiImageFormat& format);
// The tile system's tile width, for a provider that names none.
constexpr uint32_t kDefaultTileImageWidth = 256;
// The largest side a tile image of a provider with that image width may have: twice the width,
// never above the tile pixel ceiling.
uint32_t tileImageBudget(uint32_t imageWidth);
// Decodes through the host image services straight into a new pixel array the caller owns
// (delete[]); an image wider or higher than maxSide fails from its header, before its pixels
// take any memory.
bool decodeTileImage(const KvGeoMemoryStream* stream, KvGiImageBGRA32& image, uint32_t maxSide);
