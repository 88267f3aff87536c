#pragma once
// Waiting in a test for the live maps that the loaded module shows: the downloads run on the
// tile pipeline's threads, so the test pumps the host's run loop until the maps say they are
// in, through their exported download-completed callbacks (found through the host's dynamic
// linker, as another module finds them).

#include <vector>

namespace test_support {

// Runs the host's loop (posted tasks, then one idle pass) until, for every viewport, a batch
// of its live map's downloads has finished after the call, nothing of it is downloading and
// every tile it shows has its image.
// A map that comes on while the loop runs is waited for too. False after limitMs, or when the
// module's queries cannot be found.
bool waitForLiveMaps(const std::vector<int>& viewportNumbers, int limitMs = 30000);

}  // namespace test_support
