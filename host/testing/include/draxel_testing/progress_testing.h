#pragma once
// What the host's progress meters were asked to do, for tests; and the terminal display of
// the command-line host.

#include <vector>

#include "draxel/kv_core.h"

namespace draxel_testing {

struct ProgressMeterRecord {
    int limit = 0;
    bool started = false;
    KvString text;
    int steps = 0;
    bool stopped = false;
    bool deleted = false;
};

// Every host progress meter made since the last clear or the host's start, in the order they
// were made.
DRAXEL_API std::vector<ProgressMeterRecord> progressMeters();
DRAXEL_API void clearProgressMeters();
// False: the services object answers no progress meter (as a host without a display).
DRAXEL_API void setProgressMetersAvailable(bool available);
// Draws each meter as a bar on the terminal behind fd; nothing when fd is not a terminal.
// A negative fd switches the display off (the default).
DRAXEL_API void showProgressOnTerminal(int fd);

}  // namespace draxel_testing
