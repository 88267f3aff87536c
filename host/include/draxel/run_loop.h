#pragma once
// Tasks posted to the host's main thread. Posting never blocks and never runs the task
// inline; a posted task runs on the main thread when the run loop is pumped, unless it is
// removed first. Task handles are reference-counted atomically.

#include <functional>
#include <memory>

#include "draxel/kv_core.h"

namespace morvane::draxel::base::threading {

class DRAXEL_API RunLoopTaskImp {
public:
    virtual ~RunLoopTaskImp();
    virtual void run() = 0;
};

class DRAXEL_API FunctionalRunLoopTaskImp : public RunLoopTaskImp {
public:
    explicit FunctionalRunLoopTaskImp(std::function<void()> fn) : m_fn(std::move(fn)) {}
    void run() override {
        if (m_fn) m_fn();
    }

private:
    std::function<void()> m_fn;
};

class DRAXEL_API RunLoopTask {
public:
    RunLoopTask() = default;
    explicit RunLoopTask(std::shared_ptr<RunLoopTaskImp> imp) : m_imp(std::move(imp)) {}
    static RunLoopTask fromFunction(std::function<void()> fn) {
        return RunLoopTask(std::make_shared<FunctionalRunLoopTaskImp>(std::move(fn)));
    }
    void run() const {
        if (m_imp) m_imp->run();
    }
    bool isEmpty() const { return !m_imp; }

private:
    std::shared_ptr<RunLoopTaskImp> m_imp;
};

}  // namespace morvane::draxel::base::threading

// Posts the task to the main thread's run loop from any thread; answers its id (from 1).
DRAXEL_API int64_t kvedExecuteOnMainThread(const morvane::draxel::base::threading::RunLoopTask& task, bool wait);
// The same for a task the caller lets go of: the run loop holds its only reference, so what
// the task owns is released on the main thread and not by the posting thread afterwards.
DRAXEL_API int64_t kvedExecuteOnMainThread(morvane::draxel::base::threading::RunLoopTask&& task, bool wait);
// Removes a posted task that has not run yet; answers whether it was still posted.
DRAXEL_API bool kvedRemoveRunLoopTask(int64_t taskId);

// Called once with each idle message the run loop sends.
using KvIdleCallback = void (*)();
DRAXEL_API bool kvedRegisterOnIdleWinMsg(KvIdleCallback callback);
DRAXEL_API bool kvedRemoveOnIdleWinMsg(KvIdleCallback callback);
// True on the thread that runs the host's run loop.
DRAXEL_API bool kvedIsMainThread();
