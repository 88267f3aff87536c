#pragma once
// The queue a tile worker takes its requests from: requests by id (lowest id first) under a
// lock, an event that wakes the worker, and a stop flag. Any thread enqueues, cancels and
// stops; one worker takes. Enqueueing an id that is queued replaces its request.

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

    // Drops the queued ones; each id that is not queued goes to notQueued, under the queue's
    // lock (so a worker's withLock sees it no later than it could have taken the request).
    template <class NotQueued>
    void cancel(const std::vector<int64_t>& ids, NotQueued&& notQueued) {
        std::lock_guard<std::mutex> guard(m_lock);
        for (int64_t id : ids)
            if (m_requests.erase(id) == 0) notQueued(id);
    }
    void cancel(const std::vector<int64_t>& ids) {
        cancel(ids, [](int64_t) {});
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

    // The worker waits until a request is queued; false once stopped. Every idleMs that passes
    // without a request, onIdle runs (without the lock).
    template <class OnIdle>
    bool waitForWork(uint32_t idleMs, OnIdle&& onIdle) {
        std::unique_lock<std::mutex> guard(m_lock);
        waitLocked(guard, &idleMs, onIdle);
        return !m_stop;
    }

    // Waits without a limit until a request is queued and takes the lowest id's request in
    // the same hold of the lock; false once stopped.
    bool next(int64_t& id, Request& request) {
        std::unique_lock<std::mutex> guard(m_lock);
        auto never = [] {};
        waitLocked(guard, nullptr, never);
        if (m_stop) return false;
        takeFirst(id, request);
        return true;
    }

    // Takes requests, lowest id first, while more() says so, handing each to take; both run
    // under the lock.
    template <class More, class Take>
    void takeWhile(More&& more, Take&& take) {
        std::lock_guard<std::mutex> guard(m_lock);
        while (!m_requests.empty() && more()) {
            int64_t id = 0;
            Request request;
            takeFirst(id, request);
            take(id, std::move(request));
        }
    }

    // Everything queued, leaving the queue empty.
    std::map<int64_t, Request> takeAll() {
        std::map<int64_t, Request> all;
        std::lock_guard<std::mutex> guard(m_lock);
        all.swap(m_requests);
        return all;
    }

    void clear() {
        std::lock_guard<std::mutex> guard(m_lock);
        m_requests.clear();
    }

    // Runs f under the queue's lock: for what its owner keeps in step with the queue.
    template <class F>
    void withLock(F&& f) {
        std::lock_guard<std::mutex> guard(m_lock);
        f();
    }

private:
    template <class OnIdle>
    void waitLocked(std::unique_lock<std::mutex>& guard, const uint32_t* idleMs, OnIdle& onIdle) {
        while (m_requests.empty() && !m_stop) {
            guard.unlock();
            if (!idleMs) {
                m_event.wait();
            } else if (!m_event.waitFor(*idleMs)) {
                onIdle();
            }
            guard.lock();
        }
    }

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
