#pragma once
// The host application's services object and its progress meters. A progress meter shows a
// text and the steps done out of a limit while a long operation runs; stop ends the display.

#include "draxel/kv_core.h"

class DRAXEL_API KvDbHostApplicationProgressMeter {
public:
    KvDbHostApplicationProgressMeter();
    virtual ~KvDbHostApplicationProgressMeter();
    KvDbHostApplicationProgressMeter(const KvDbHostApplicationProgressMeter&) = delete;
    KvDbHostApplicationProgressMeter& operator=(const KvDbHostApplicationProgressMeter&) = delete;

    virtual void setLimit(int max);
    virtual void start(const wchar_t* displayString = nullptr);
    // One step of progress.
    virtual void meterProgress();
    virtual void stop();

private:
    int m_record;  // this meter's entry in the host's record
};

class DRAXEL_API KvDbHostApplicationServices {
public:
    virtual ~KvDbHostApplicationServices();
    // A new meter the caller owns (delete it), or null when the host gives none.
    virtual KvDbHostApplicationProgressMeter* newProgressMeter();
    // The storage of the host's internal setting of that name, which lives as long as the
    // process and always holds the setting's current value; null for a setting the host does
    // not know. "pgxalctl" (a 32-bit integer): bit 0 lets a module that calls another one
    // load it when it is not initialised yet (set in a fresh host).
    virtual void* drxlInternalGetvar(const wchar_t* name) const;
};

// The process's services object.
DRAXEL_API KvDbHostApplicationServices* kvdbHostApplicationServices();
