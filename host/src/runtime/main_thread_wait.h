#pragma once
// Waking the main thread when something arrives for it (a posted task, a window message, an
// answer of the browser), so a loop that waits for any of them waits on one thing.

#include <chrono>
#include <cstdint>

namespace draxel_host {

void wakeMainThread();
// A counter that every wake advances: read it before looking for work, then wait for it to
// move, so a wake between the look and the wait is not lost.
uint64_t wakeCount();
// False when the deadline passed without a wake.
bool waitForWake(uint64_t seen, std::chrono::steady_clock::time_point deadline);

// Runs the run loop's posted tasks (only from the main thread); answers how many ran.
int runPostedTasksNow();

}  // namespace draxel_host
