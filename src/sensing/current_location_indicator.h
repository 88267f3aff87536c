#pragma once
// The marker of the computer's position in a viewport: in views of the 3-D drawing kernel a
// pin (a white spike with a blue head), in other views a small blue dot, both with a circle on
// the position's error radius. Its monitor shows the position as a tooltip while the cursor is
// over the marker. The location document reactor keeps one per viewport. Main thread only.

#include <cstdint>
#include <memory>

#include "draxel/db_extents.h"
#include "draxel/documents.h"
#include "draxel/gi_solids.h"
#include "sensing/location_provider.h"
#include "util/runtime/gs_transient.h"
#include "util/runtime/runtime_classes.h"
#include "util/runtime/transients_ip_monitor.h"

class KvGeoCurrentLocationIndicator;

class KvGeoCurrentLocationIndicatorIPMonitor : public KvGeoTransientsIPMonitor {
public:
    KVGEO_RUNTIME_CLASS(KvGeoCurrentLocationIndicatorIPMonitor, KvGeoTransientsIPMonitor)

    explicit KvGeoCurrentLocationIndicatorIPMonitor(KvGeoCurrentLocationIndicator* indicator) : m_indicator(indicator) {}

    // The hit test: over the indicator's pin, the result gets the position's tooltip.
    Drxl::ErrorStatus monitorInputPoint(const KvEdInputPoint& input, KvEdInputPointMonitorResult& output) override;
    Drxl::ErrorStatus monitorInputPoint(bool& appendToTooltipStr, KvString& additionalTooltipString,
                                        KvApDocument* document, bool pointComputed, const KvGePoint3d& rawPoint,
                                        const KvGePoint3d& computedPoint) override;
    bool excludeFromOsnapCalculation(const KvArray<KvDbObjectId>& nestedEntity, int gsSelectionMark) override;

    // "Current location", then latitude, longitude, elevation and error radius.
    void fillTooltipData(KvEdToolTipData& data) override;
    // The text of the last hit, as the tooltip service laid it out.
    const KvString& lastTooltip() const { return m_tooltip; }

private:
    KvGeoCurrentLocationIndicator* m_indicator;  // not owned: the indicator owns its monitor
    KvString m_tooltip;
};

class KvGeoCurrentLocationIndicator : public GsTransient {
public:
    // The element kind by which the location document reactor finds its indicator.
    static constexpr int32_t kKind = 12;

    KVGEO_RUNTIME_CLASS(KvGeoCurrentLocationIndicator, KvGiDrawable)
    // The element as an indicator when its class derives from the module's indicator class;
    // null otherwise and for null.
    static KvGeoCurrentLocationIndicator* cast(IKvVpUiElement* element);

    // Not visible until shown; with a current document, its monitor watches that document's
    // cursor.
    KvGeoCurrentLocationIndicator();
    ~KvGeoCurrentLocationIndicator() override;
    KvGeoCurrentLocationIndicator(const KvGeoCurrentLocationIndicator&) = delete;
    KvGeoCurrentLocationIndicator& operator=(const KvGeoCurrentLocationIndicator&) = delete;

    // Places the indicator at the fix in the document's drawing; nothing without the drawing's
    // geographic data.
    void setLocation(KvApDocument* document, const KvGeoLocationFix& fix);

    bool isPersistent() const override { return false; }
    KvDbObjectId id() const override { return KvDbObjectId(); }
    uint32_t viewportDrawLogicalFlags(KvGiViewportDraw*) override { return 0; }
    // Notes whether the viewport shows a view of the 3-D drawing kernel (a pin) or not (a dot).
    bool prepareForViewport(KvViewport* viewport) override;
    bool reserved6() const override { return true; }

    KvGeoCurrentLocationIndicatorIPMonitor* monitor() const { return m_monitor.get(); }
    const KvGePoint3d& position() const { return m_position; }
    const KvGeoLocationFix& fix() const { return m_fix; }
    bool is3D() const { return m_is3D; }
    // Drawing units (metres when the drawing's unit scale is too small to divide by).
    double errorRadius() const { return m_errorRadius; }
    // The world box of the pin at the last draw (also when a dot was drawn); empty before.
    const KvDbExtents& hitBox() const { return m_hitBox; }

protected:
    uint32_t subSetAttributes(KvGiDrawableTraits*) override { return 4; }
    // Drawn per viewport: the size follows the viewport.
    bool subWorldDraw(KvGiWorldDraw*) override { return false; }
    void subViewportDraw(KvGiViewportDraw* vd) override;

private:
    std::unique_ptr<KvGeoCurrentLocationIndicatorIPMonitor> m_monitor;
    KvApDocument* m_monitorDocument = nullptr;  // whose input-point manager holds the monitor
    KvGePoint3d m_position;
    KvGeoLocationFix m_fix;
    Cylinder m_neck;
    Cylinder m_head;
    Cone m_spike;
    ConeBase m_spikeCap;
    ConeBase m_headBottom;
    ConeBase m_headTop;
    Cone m_dot;
    bool m_is3D = false;
    double m_errorRadius = 1.0;
    KvDbExtents m_hitBox;
    double m_scale[2] = {0.04, 0.04};
};
