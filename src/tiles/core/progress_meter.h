#pragma once
// Progress of a long tile download, reported as the number of steps finished.

#include <cstdint>

#include "draxel/kv_core.h"

class KvDbHostApplicationProgressMeter;

class KvGeoProgressMeter {
public:
    virtual ~KvGeoProgressMeter() = default;
    virtual void setProgress(int32_t count) = 0;
};

// Shows the progress on the host application's progress meter, which never moves backwards.
// Without a host meter every call does nothing.
class KvGeoDefaultProgressMeter : public KvGeoProgressMeter {
public:
    KvGeoDefaultProgressMeter(int32_t limit, const KvString& message);
    // Stops the host's display.
    ~KvGeoDefaultProgressMeter() override;
    KvGeoDefaultProgressMeter(const KvGeoDefaultProgressMeter&) = delete;
    KvGeoDefaultProgressMeter& operator=(const KvGeoDefaultProgressMeter&) = delete;

    // A count below an earlier one changes nothing.
    void setProgress(int32_t count) override;

private:
    int32_t m_limit;
    int32_t m_current = 0;
    KvDbHostApplicationProgressMeter* m_hostMeter = nullptr;
};
