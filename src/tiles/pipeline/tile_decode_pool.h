#pragma once
// The tile decoders: worker threads beside the download and disk-cache workers that turn tile
// bodies into images and store them in the disk cache, so that receiving never waits for
// decoding. Jobs start in the order they were posted, each on whichever decoder is free; a
// decoder is started only when a job finds none waiting, up to the pool's size.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class KvGeoTileDecodePool {
public:
    using Job = std::function<void()>;

    // threads 0: one fewer than the machine's cores (the download worker has the last), at
    // least one.
    explicit KvGeoTileDecodePool(unsigned threads = 0);
    // Jobs still queued are dropped; running ones finish first.
    ~KvGeoTileDecodePool();
    KvGeoTileDecodePool(const KvGeoTileDecodePool&) = delete;
    KvGeoTileDecodePool& operator=(const KvGeoTileDecodePool&) = delete;

    // Any thread.
    void post(Job job);
    unsigned size() const { return m_size; }
    static unsigned defaultSize();

private:
    void work();

    const unsigned m_size;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    size_t m_waiting = 0;
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};
