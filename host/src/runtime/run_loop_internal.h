#pragma once
// Pumping the main thread's run loop, as the host's message loop does.

#include <cstddef>

namespace draxel_host {

// Runs the oldest posted task, as one message of the loop; false when none is posted.
bool runOnePostedTask();
// Runs the tasks posted before the call (the ones they post wait); answers how many ran.
int runPostedTasks();
size_t postedTaskCount();
// Sends one idle message (the idle callbacks).
void runIdleMessage();
// Waits until a task is posted, at most the time; false when none came.
bool waitForPostedTasks(int timeoutMs);
// Makes the calling thread the host's main thread.
void setMainThread();
size_t tasksDroppedAtShutdown();

}  // namespace draxel_host
