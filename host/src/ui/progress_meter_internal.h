#pragma once
// Host internals of progress meters: what each meter was asked to do, whether the host gives
// meters at all, and the terminal that shows them.

#include <vector>

#include "draxel/kv_core.h"

namespace draxel_host {

struct ProgressMeterRecord {
    int limit = 0;
    bool started = false;
    KvString text;
    int steps = 0;
    bool stopped = false;
    bool deleted = false;
};
std::vector<ProgressMeterRecord> progressMeters();
void clearProgressMeters();
void setProgressMetersAvailable(bool available);
void showProgressOnTerminal(int fd);

}  // namespace draxel_host
