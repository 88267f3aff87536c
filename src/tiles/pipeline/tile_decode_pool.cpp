#include "tiles/pipeline/tile_decode_pool.h"

#include <utility>

unsigned KvGeoTileDecodePool::defaultSize() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 2 ? cores - 1 : 1;
}

KvGeoTileDecodePool::KvGeoTileDecodePool(unsigned threads) : m_size(threads ? threads : defaultSize()) {}

KvGeoTileDecodePool::~KvGeoTileDecodePool() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stop = true;
        m_jobs.clear();
    }
    m_wake.notify_all();
    for (std::thread& thread : m_threads)
        if (thread.joinable()) thread.join();
}

void KvGeoTileDecodePool::post(Job job) {
    bool here = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_stop) return;
        m_jobs.push_back(std::move(job));
        // A decoder that waits takes it; otherwise one more starts while the pool has room.
        if (m_waiting < m_jobs.size() && m_threads.size() < m_size) {
            try {
                m_threads.emplace_back([this] { work(); });
            } catch (...) {
                // Without a single decoder the job runs on the poster's thread, as all did
                // before there were decoders: it must not wait for ever.
                if (m_threads.empty()) {
                    job = std::move(m_jobs.back());
                    m_jobs.pop_back();
                    here = true;
                }
            }
        }
    }
    if (here) {
        job();
        return;
    }
    m_wake.notify_one();
}

void KvGeoTileDecodePool::work() {
    std::unique_lock<std::mutex> guard(m_lock);
    for (;;) {
        ++m_waiting;
        m_wake.wait(guard, [this] { return m_stop || !m_jobs.empty(); });
        --m_waiting;
        if (m_stop) return;
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        guard.unlock();
        job();
        // Whatever the job held goes before the lock is taken again.
        job = nullptr;
        guard.lock();
    }
}
