#pragma once
// An event that wakes one waiter and resets itself, for the tile workers: a set while nobody
// waits is kept until the next wait.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class KvGeoAutoResetEvent {
public:
    void set() {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_signalled = true;
        }
        m_changed.notify_one();
    }
    // Waits without time limit.
    void wait() {
        std::unique_lock<std::mutex> guard(m_lock);
        m_changed.wait(guard, [this] { return m_signalled; });
        m_signalled = false;
    }
    // True when the event was set, false when the time ran out.
    bool waitFor(uint32_t milliseconds) {
        std::unique_lock<std::mutex> guard(m_lock);
        if (!m_changed.wait_for(guard, std::chrono::milliseconds(milliseconds), [this] { return m_signalled; }))
            return false;
        m_signalled = false;
        return true;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_signalled = false;
};
