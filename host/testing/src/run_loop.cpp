// The testing API's pumping of the main thread's run loop.

#include "draxel_testing/host_testing.h"
#include "runtime_state.h"
#include "run_loop_internal.h"

namespace draxel_testing {

bool runOnePostedTask() { return draxel_host::runOnePostedTask(); }
int runPostedTasks() { return draxel_host::runPostedTasks(); }
size_t postedTaskCount() { return draxel_host::postedTaskCount(); }
void runIdleMessage() { draxel_host::runIdleMessage(); }
bool waitForPostedTasks(int timeoutMs) { return draxel_host::waitForPostedTasks(timeoutMs); }
void setMainThread() { draxel_host::setMainThread(); }
size_t tasksDroppedAtShutdown() { return draxel_host::tasksDroppedAtShutdown(); }

int pump() {
    int ran = runPostedTasks();
    runIdleMessage();
    return ran;
}

bool pumpUntil(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        waitForPostedTasks(20);
        pump();
    }
}

}  // namespace draxel_testing
