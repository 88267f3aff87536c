#include "main_thread_wait.h"

#include <condition_variable>
#include <mutex>

#include "run_loop_internal.h"

namespace draxel_host {

namespace {

struct Waker {
    std::mutex mutex;
    std::condition_variable cv;
    uint64_t count = 0;
};

Waker& waker() {
    static Waker w;
    return w;
}

}  // namespace

void wakeMainThread() {
    Waker& w = waker();
    {
        std::lock_guard lock(w.mutex);
        ++w.count;
    }
    w.cv.notify_all();
}

uint64_t wakeCount() {
    Waker& w = waker();
    std::lock_guard lock(w.mutex);
    return w.count;
}

bool waitForWake(uint64_t seen, std::chrono::steady_clock::time_point deadline) {
    Waker& w = waker();
    std::unique_lock lock(w.mutex);
    return w.cv.wait_until(lock, deadline, [&] { return w.count != seen; });
}

int runPostedTasksNow() { return runPostedTasks(); }

}  // namespace draxel_host
