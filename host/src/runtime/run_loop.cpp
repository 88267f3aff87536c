// The main thread's run loop: tasks posted from any thread, run when the loop is pumped.

#include <algorithm>
#include <chrono>

#include "runtime_state.h"
#include "main_thread_wait.h"
#include "run_loop_internal.h"

using namespace draxel_host;
using morvane::draxel::base::threading::RunLoopTask;
using morvane::draxel::base::threading::RunLoopTaskImp;

RunLoopTaskImp::~RunLoopTaskImp() = default;

int64_t kvedExecuteOnMainThread(const RunLoopTask& task, bool wait) {
    return kvedExecuteOnMainThread(RunLoopTask(task), wait);
}

int64_t kvedExecuteOnMainThread(RunLoopTask&& task, bool) {
    State& s = state();
    std::lock_guard lock(s.runLoopMutex);
    int64_t id = s.nextTaskId++;
    s.posted.push_back({id, std::move(task)});
    wakeMainThread();
    return id;
}

bool kvedRemoveRunLoopTask(int64_t taskId) {
    State& s = state();
    // The task is let go outside the lock: what it holds may post or remove tasks as it dies.
    RunLoopTask removed;
    {
        std::lock_guard lock(s.runLoopMutex);
        auto it = std::find_if(s.posted.begin(), s.posted.end(), [&](const PostedTask& t) { return t.id == taskId; });
        if (it == s.posted.end()) return false;
        removed = std::move(it->task);
        s.posted.erase(it);
    }
    return true;
}

bool kvedIsMainThread() { return std::this_thread::get_id() == state().mainThread; }

namespace {
size_t g_droppedAtShutdown = 0;
}

size_t draxel_host::dropPostedTasks() {
    State& s = state();
    size_t count = 0;
    // Dropped outside the lock, until none is left: what a task holds may post or remove
    // tasks as it dies.
    for (;;) {
        std::deque<PostedTask> dropped;  // dies after the lock is released
        std::lock_guard lock(s.runLoopMutex);
        if (s.posted.empty()) break;
        count += s.posted.size();
        dropped.swap(s.posted);
    }
    return count;
}

void draxel_host::dropPostedTasksAtShutdown() { g_droppedAtShutdown += dropPostedTasks(); }

void draxelResetDroppedTasks() { g_droppedAtShutdown = 0; }

namespace draxel_host {

bool runOnePostedTask() {
    State& s = state();
    if (!kvedIsMainThread()) kvrx_abort(L"Run loop pumped off the main thread");
    RunLoopTask task;
    {
        std::lock_guard lock(s.runLoopMutex);
        if (s.posted.empty()) return false;
        task = s.posted.front().task;
        s.posted.pop_front();
    }
    task.run();
    return true;
}

int runPostedTasks() {
    State& s = state();
    if (!kvedIsMainThread()) kvrx_abort(L"Run loop pumped off the main thread");
    // Only the tasks posted before this pass run now; tasks they post wait for the next.
    size_t count;
    {
        std::lock_guard lock(s.runLoopMutex);
        count = s.posted.size();
    }
    int ran = 0;
    while (size_t(ran) < count && runOnePostedTask()) ++ran;
    return ran;
}

size_t postedTaskCount() {
    State& s = state();
    std::lock_guard lock(s.runLoopMutex);
    return s.posted.size();
}

void runIdleMessage() {
    for (KvIdleCallback cb : state().idleCallbacks.snapshot()) cb();
}

bool waitForPostedTasks(int timeoutMs) {
    State& s = state();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const uint64_t seen = wakeCount();
        {
            std::lock_guard lock(s.runLoopMutex);
            if (!s.posted.empty()) return true;
        }
        if (!waitForWake(seen, deadline)) {
            std::lock_guard lock(s.runLoopMutex);
            return !s.posted.empty();
        }
    }
}

void setMainThread() { state().mainThread = std::this_thread::get_id(); }

size_t tasksDroppedAtShutdown() { return g_droppedAtShutdown; }

}  // namespace draxel_host

bool kvedRegisterOnIdleWinMsg(KvIdleCallback callback) {
    if (!state().idleCallbacks.add(callback)) return false;
    record(L"registerOnIdle");
    return true;
}

bool kvedRemoveOnIdleWinMsg(KvIdleCallback callback) {
    if (!state().idleCallbacks.remove(callback)) return false;
    record(L"removeOnIdle");
    return true;
}
