#pragma once
// The queue the disk-cache worker takes its requests from: requests by id (lowest id first)
// under a lock, an event that wakes the worker, and a stop flag. Any thread enqueues, cancels
// and stops; one worker takes. Enqueueing an id that is queued replaces its request.

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "tiles/core/auto_reset_event.h"

template <class Request>
class KvGeoKeyedWorkQueue {
public:
    using Entry = std::pair<int64_t, Request>;

    KvGeoKeyedWorkQueue() = default;
    KvGeoKeyedWorkQueue(const KvGeoKeyedWorkQueue&) = delete;
    KvGeoKeyedWorkQueue& operator=(const KvGeoKeyedWorkQueue&) = delete;

    void enqueue(const std::vector<Entry>& requests) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            for (const auto& [id, request] : requests) m_requests.insert_or_assign(id, request);
        }
        m_event.set();
    }

    // Drops the queued ones; an id the worker has taken is its to finish.
    void cancel(const std::vector<int64_t>& ids) {
        std::lock_guard<std::mutex> guard(m_lock);
        for (int64_t id : ids) m_requests.erase(id);
    }

    void stop() {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_stop = true;
        }
        m_event.set();
    }
    bool stopped() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_stop;
    }

    // Waits without a limit until a request is queued and takes the lowest id's request in
    // the same hold of the lock; false once stopped.
    bool next(int64_t& id, Request& request) {
        std::unique_lock<std::mutex> guard(m_lock);
        while (m_requests.empty() && !m_stop) {
            guard.unlock();
            m_event.wait();
            guard.lock();
        }
        if (m_stop) return false;
        takeFirst(id, request);
        return true;
    }

private:
    void takeFirst(int64_t& id, Request& request) {
        auto first = m_requests.begin();
        id = first->first;
        request = std::move(first->second);
        m_requests.erase(first);
    }

    std::mutex m_lock;
    KvGeoAutoResetEvent m_event;
    std::map<int64_t, Request> m_requests;
    bool m_stop = false;
};
