/*
 * Turns an absolute count of finished steps into single steps on the host's meter, which is
 * started on construction and stopped and deleted on destruction.
 */
#include "tiles/core/progress_meter.h"

#include "draxel/progress_meter.h"

KvGeoDefaultProgressMeter::KvGeoDefaultProgressMeter(int32_t limit, const KvString& message) : m_limit(limit) {
    if (KvDbHostApplicationServices* services = kvdbHostApplicationServices()) {
        m_hostMeter = services->newProgressMeter();
        if (m_hostMeter) {
            m_hostMeter->setLimit(m_limit);
            m_hostMeter->start(message.c_str());
        }
    }
}

KvGeoDefaultProgressMeter::~KvGeoDefaultProgressMeter() {
    if (!m_hostMeter) return;
    m_hostMeter->stop();
    delete m_hostMeter;
}

// From m_current 2, a count of 5 makes three steps. The count is not held to m_limit.
void KvGeoDefaultProgressMeter::setProgress(int32_t count) {
    if (!m_hostMeter) return;
    // The host meter only steps forward, one step at a time.
    while (m_current < count) {
        m_hostMeter->meterProgress();
        ++m_current;
    }
}
