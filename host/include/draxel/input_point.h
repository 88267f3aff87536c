#pragma once
// The cursor's input point and the monitors that watch it. Each document has an input-point
// manager; whenever the cursor moves over the drawing, the host computes the input point (the
// world point of the current viewport's view plane under the cursor) and calls the document's
// monitors in the order they were added, with one result object that they may give a tooltip
// text. The host shows the tooltip the result holds after the last monitor.

#include "draxel/db.h"
#include "draxel/ge.h"
#include "draxel/kv_core.h"
#include "draxel/rx.h"

class KvApDocument;

// What the host computed for the cursor.
class DRAXEL_API KvEdInputPoint {
public:
    KvEdInputPoint(KvApDocument* document, bool pointComputed, const KvGePoint3d& rawPoint)
        : m_document(document), m_computed(pointComputed), m_raw(rawPoint) {}
    KvApDocument* document() const { return m_document; }
    // False while the cursor is not over the current viewport (no point under it).
    bool pointComputed() const { return m_computed; }
    // The cursor's world point on the current viewport's view plane.
    const KvGePoint3d& rawPoint() const { return m_raw; }
    // The point after object snaps and tracking; this host snaps nothing, so the raw point.
    const KvGePoint3d& computedPoint() const { return m_raw; }

private:
    KvApDocument* m_document;
    bool m_computed;
    KvGePoint3d m_raw;
};

// What the monitors answer for one input point.
class DRAXEL_API KvEdInputPointMonitorResult {
public:
    // The text the cursor's tooltip shows (replaces what an earlier monitor set); empty shows none.
    void setAdditionalTooltipString(const KvString& text) { m_tooltip = text; }
    const KvString& additionalTooltipString() const { return m_tooltip; }

private:
    KvString m_tooltip;
};

// Watches the cursor's input point (tooltips, snapping).
class DRAXEL_API KvEdInputPointMonitor : public KvRxObject {
public:
    static KvRxClass* desc();

    // The input point moved. The host's default hands over to the older notification below
    // and takes its tooltip when it asks for one.
    virtual Drxl::ErrorStatus monitorInputPoint(const KvEdInputPoint& input, KvEdInputPointMonitorResult& output);
    // The older notification, with the input point spelled out; the default does nothing.
    virtual Drxl::ErrorStatus monitorInputPoint(bool& appendToTooltipStr, KvString& additionalTooltipString,
                                                KvApDocument* document, bool pointComputed, const KvGePoint3d& rawPoint,
                                                const KvGePoint3d& computedPoint);
    // Whether the entity under the cursor is left out of object-snap calculation.
    virtual bool excludeFromOsnapCalculation(const KvArray<KvDbObjectId>& nestedEntity, int gsSelectionMark);
};

// A document's monitors. The document owns its manager; monitors are the adders'.
class DRAXEL_API KvEdInputPointManager {
public:
    KvEdInputPointManager() = default;
    KvEdInputPointManager(const KvEdInputPointManager&) = delete;
    KvEdInputPointManager& operator=(const KvEdInputPointManager&) = delete;

    // eInvalidInput for null, eDuplicateKey for a monitor already added.
    Drxl::ErrorStatus addPointMonitor(KvEdInputPointMonitor* monitor);
    // eKeyNotFound for a monitor that is not there.
    Drxl::ErrorStatus removePointMonitor(KvEdInputPointMonitor* monitor);
    const KvArray<KvEdInputPointMonitor*>& monitors() const { return m_monitors; }

private:
    KvArray<KvEdInputPointMonitor*> m_monitors;
};
