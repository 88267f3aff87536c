/*
 * Marks a location fix in the drawing with a pin or a dot and an error circle, and shows a tooltip
 * when the cursor is over it. setLocation turns the fix into a drawing position and radius,
 * prepareForViewport chooses the shape, and subViewportDraw draws it and leaves behind the box it
 * covers. The input-point monitor tests the cursor against that box, so the tooltip depends on an
 * earlier draw. The indicator owns its monitor and keeps it registered with the document that was
 * current at construction.
 */
#include "sensing/current_location_indicator.h"

#include <algorithm>
#include <cmath>

#include "draxel/geo_data.h"
#include "draxel/geo_format.h"
#include "draxel/gi_draw.h"
#include "draxel/units.h"
#include "draxel/viewport.h"
#include "util/host/cs_helpers.h"
#include "util/module/module_strings.h"
#include "util/host/viewport_helpers.h"

namespace {

// The pin's axis segments and the dot's, in the indicator's frame (Z up, the tip at the
// origin), before the viewport-relative scale.
constexpr int kPinSegments = 24;
constexpr int kDotSegments = 12;
constexpr int kAxisZ = 2;
// Used for both the head's parts and the hit box, as is the height, so the box follows a change of
// either.
constexpr double kHeadRadius = 0.65;
constexpr double kPinHeight = 1.88;
// The error circle is lifted this far (drawing units) above a fix that lies on the ground, so
// that the ground's own drawing does not hide it.
constexpr double kCircleLift = 0.2;

const KvCmEntityColor& blue() {
    static const KvCmEntityColor colour(0, 190, 240);
    return colour;
}

const KvCmEntityColor& white() {
    static const KvCmEntityColor colour(255, 255, 255);
    return colour;
}

bool documentExists(const KvApDocument* doc) {
    // The pointer is only compared with the host's list and never followed, so it may belong to a
    // document that has since closed.
    const KvArray<KvApDocument*> all = kvDocManagerPtr()->documents();
    return doc && std::find(all.begin(), all.end(), doc) != all.end();
}

// The rotation that stands the indicator's Z axis along the drawing's up direction.
KvGeMatrix3d uprightRotation(const KvGeVector3d& upDirection) {
    const KvGeVector3d up = upDirection.normal();
    // Rounding can carry the product of two unit vectors just past 1, where acos gives NaN; the
    // clamp prevents that.
    const double angle = std::acos(std::clamp(KvGeVector3d::kZAxis.dotProduct(up), -1.0, 1.0));
    KvGeVector3d axis = KvGeVector3d::kZAxis.crossProduct(up);
    // With up along Z or against it the cross product vanishes and gives no axis. X serves both
    // cases: the angle is 0 for (0, 0, 1), and for (0, 0, -1) a half turn about X brings Z to -Z.
    // For up (1, 0, 0) the product is the Y axis and the angle a quarter turn.
    if (axis.length() <= gTol.equalVector) axis = KvGeVector3d::kXAxis;
    return KvGeMatrix3d::rotation(angle, axis, KvGePoint3d::kOrigin);
}

bool holdsElement(KvViewport* viewport, const IKvVpUiElement* element) {
    KvVpUiElementList& list = viewport->uiElements();
    for (size_t i = 0; i < list.count(); ++i)
        if (list.at(i) == element) return true;
    return false;
}

}  // namespace

// ---------------------------------------------------------------- the indicator

KvGeoCurrentLocationIndicator* KvGeoCurrentLocationIndicator::cast(IKvVpUiElement* element) {
    // The class this module registered under the name is the one the host's class dictionary
    // holds for it (registration stops the process otherwise); it goes with the module's unload.
    KvRxClass* mine = desc();
    // The class check comes before the static cast, which itself verifies nothing; an element of
    // another class gives null.
    if (!element || !mine || !element->isKindOf(mine)) return nullptr;
    return static_cast<KvGeoCurrentLocationIndicator*>(element);
}

KvGeoCurrentLocationIndicator::KvGeoCurrentLocationIndicator() {
    m_kind = kKind;
    m_property2 = 0;
    // The parts are stacked and share their heights: the spike runs from 1.25 down to the tip at
    // 0, the neck adds 0.18 to reach 1.43, and the head adds 0.45 to reach 1.88, which is
    // kPinHeight. Changing one height means changing its neighbours, or the pin shows gaps.
    m_neck.tessellate(kPinSegments, 0.16, 0.18, 1.25, kAxisZ);
    m_spike.tessellate(kPinSegments, 0.35, -1.25, 1.25, kAxisZ);
    m_spikeCap.tessellate(kPinSegments, 0.35, 1.25, kAxisZ, true);
    m_headBottom.tessellate(kPinSegments, kHeadRadius, 1.43, kAxisZ, false);
    m_head.tessellate(kPinSegments, kHeadRadius, 0.45, 1.43, kAxisZ);
    m_headTop.tessellate(kPinSegments, kHeadRadius, kPinHeight, kAxisZ, true);
    // Seen from above the dot shows its closed base, squarely lit.
    m_dot.setClosed(true);
    m_dot.tessellate(kDotSegments, 0.25, -0.5, 0.5, kAxisZ);
    m_errorRadius = 1.0;
    m_scale[0] = m_scale[1] = 0.04;
    if (KvApDocument* doc = kvDocManagerPtr()->curDocument()) {
        m_monitor = std::make_unique<KvGeoCurrentLocationIndicatorIPMonitor>(this);
        // The document is recorded only once the host has accepted the monitor, since the
        // destructor goes by it to remove the monitor again.
        if (doc->inputPointManager()->addPointMonitor(m_monitor.get()) == Drxl::eOk) m_monitorDocument = doc;
    }
}

KvGeoCurrentLocationIndicator::~KvGeoCurrentLocationIndicator() {
    // The document can close before the indicator goes, so it is looked up among the open ones
    // before it is used.
    if (m_monitor && documentExists(m_monitorDocument))
        m_monitorDocument->inputPointManager()->removePointMonitor(m_monitor.get());
}

void KvGeoCurrentLocationIndicator::setLocation(KvApDocument* document, const KvGeoLocationFix& fix) {
    if (!document || !document->database()) return;
    KvDbObjectId geoId;
    if (kvdbGetGeoDataObjId(document->database(), geoId) != Drxl::eOk) return;
    KvDbObjectPointer<KvDbGeoData> geo(geoId, KvDb::kForRead);
    if (!geo) return;
    m_fix = fix;
    KvGePoint3d position;
    // Points for the geographic transforms carry longitude in x and latitude in y.
    if (geo->transformFromLonLatAlt(KvGePoint3d(fix.longitude, fix.latitude, fix.altitude), position) == Drxl::eOk)
        m_position = position;
    const double unitScale = geo->horizontalUnitScale();
    // The circle is drawn in drawing units: a radius of 30 at a unit scale of 0.001 becomes
    // 30,000. A scale of about zero or below cannot be divided by, and the radius is then taken
    // unconverted.
    m_errorRadius = unitScale > gTol.equalPoint ? fix.errorRadius / unitScale : fix.errorRadius;
}

bool KvGeoCurrentLocationIndicator::prepareForViewport(KvViewport* viewport) {
    if (!viewport) return false;
    // Kept for the subViewportDraw that follows, which chooses between pin and dot by it.
    m_is3D = viewportShows3dDrawing(viewport);
    return true;
}

void KvGeoCurrentLocationIndicator::subViewportDraw(KvGiViewportDraw* vd) {
    KvDbObjectPointer<KvDbGeoData> geo;
    if (!vd || !openCurrentGeoData(geo)) return;
    KvGiSubEntityTraits& traits = vd->subEntityTraits();
    KvGiViewportGeometry& geometry = vd->geometry();
    traits.setShadowFlags(3);

    // Three transforms are pushed: position, rotation, scale. They must come off in reverse, and
    // the matrices returned here are used again for the hit box.
    const KvGeMatrix3d position = geometry.pushPositionTransform(kKvGiWorldPosition, m_position);
    const KvGeMatrix3d rotation = uprightRotation(geo->upDirection());
    geometry.pushModelTransform(rotation);
    const KvGeMatrix3d scale = geometry.pushScaleTransform(kKvGiViewportRelativeScale, KvGePoint2d(m_scale[0], m_scale[1]));

    const KvGiFillType savedFill = traits.fillType();
    traits.setTrueColor(white());
    traits.setFillType(kKvGiFillAlways);
    if (m_is3D) {
        m_spike.draw(geometry);
        m_spikeCap.draw(geometry);
        m_neck.draw(geometry);
        traits.setTrueColor(blue());
        m_headBottom.draw(geometry);
        m_head.draw(geometry);
        m_headTop.draw(geometry);
    } else {
        traits.setTrueColor(blue());
        m_dot.draw(geometry);
    }
    // Takes off the scale alone. The circle below still needs the position and the upright
    // rotation, but its radius is a real distance and must not follow the zoom.
    geometry.popModelTransform();
    // Only the outline of the circle is drawn, so the map beneath it stays visible.
    traits.setFillType(kKvGiFillNever);

    // The circle lies on the ground under the fix, in drawing units; a fix at about ground
    // height lifts it a little.
    KvGePoint3d designLonLatAlt;
    // The design point's altitude stands for ground level at the fix as well.
    geo->transformToLonLatAlt(geo->designPoint(), designLonLatAlt);
    KvGePoint3d ground;
    geo->transformFromLonLatAlt(KvGePoint3d(m_fix.longitude, m_fix.latitude, designLonLatAlt.z), ground);
    const double d = std::fabs(geo->upDirection().normal().dotProduct(m_position - ground));
    // The distance is measured along the up direction: 0.05 gives a lift of 0.15, while 0.2 or
    // more gives none.
    const double lift = d < kCircleLift ? kCircleLift - d : 0;
    geometry.circle(KvGePoint3d(0, 0, lift), m_errorRadius, KvGeVector3d::kZAxis);

    traits.setFillType(savedFill);
    geometry.popModelTransform();
    geometry.popModelTransform();

    // About 0.92 for a head radius of 0.65, so the box reaches somewhat beyond the head. The same
    // box serves the dot.
    const double half = kHeadRadius * std::sqrt(2.0);
    KvDbExtents box(KvGePoint3d(-half, -half, 0), KvGePoint3d(half, half, kPinHeight));
    box.transformBy(rotation);
    box.transformBy(scale);
    // The position comes after the rotation, which turns about the origin and would otherwise
    // swing the box away from the fix.
    box.transformBy(position);
    m_hitBox = box;
}

// ---------------------------------------------------------------- its monitor

Drxl::ErrorStatus KvGeoCurrentLocationIndicatorIPMonitor::monitorInputPoint(const KvEdInputPoint& input,
                                                                            KvEdInputPointMonitorResult& output) {
    if (!input.pointComputed()) return Drxl::eOk;
    KvViewport* viewport = currentViewport();
    if (!kvDocManagerPtr()->curDocument() || !viewport) return Drxl::eInvalidInput;
    // Every viewport's indicator has a monitor, but only the one drawn where the cursor is
    // may answer: another viewport's box is of another size.
    if (!m_indicator || !holdsElement(viewport, m_indicator)) return Drxl::eOk;
    if (m_indicator->hitBox().isEmpty()) return Drxl::eOk;

    // Box and cursor are both brought into the view plane and compared in x and y only, so depth
    // along the line of sight does not matter. The corners are read after the transform because
    // turning the box changes its extents.
    const KvGeMatrix3d toPlane = KvGeMatrix3d::worldToPlane(viewport->viewDirection());
    KvDbExtents box = m_indicator->hitBox();
    box.transformBy(toPlane);
    const KvGePoint3d p = toPlane.apply(input.rawPoint());
    const KvGePoint3d lo = box.minPoint(), hi = box.maxPoint();
    if (p.x < lo.x || p.x > hi.x || p.y < lo.y || p.y > hi.y) return Drxl::eOk;

    KvEdToolTipData data;
    fillTooltipData(data);
    if (KvEdToolTipService* service = kvedGetToolTipService()) {
        // Formatted into a local string, so that a failure leaves the last good text in place for
        // the tooltip.
        KvString text;
        if (service->formatToolTip(data, text)) m_tooltip = text;
    }
    output.setAdditionalTooltipString(m_tooltip);
    return Drxl::eOk;
}

Drxl::ErrorStatus KvGeoCurrentLocationIndicatorIPMonitor::monitorInputPoint(bool&, KvString&, KvApDocument*, bool,
                                                                            const KvGePoint3d&, const KvGePoint3d&) {
    return Drxl::eOk;
}

bool KvGeoCurrentLocationIndicatorIPMonitor::excludeFromOsnapCalculation(const KvArray<KvDbObjectId>&, int) {
    return false;
}

void KvGeoCurrentLocationIndicatorIPMonitor::fillTooltipData(KvEdToolTipData& data) {
    // The title is set before the checks, so without a document or database the tooltip data still
    // has its title but no rows.
    data.title = loadResourceString(2486);
    KvApDocument* doc = kvDocManagerPtr()->curDocument();
    if (!doc || !doc->database() || !m_indicator) return;
    const KvGeoLocationFix& fix = m_indicator->fix();
    KvString longitude, latitude, altitude;
    kvedFormatLonLatAlt(KvGePoint3d(fix.longitude, fix.latitude, fix.altitude), longitude, latitude, altitude);
    // Starts as an empty string, so the row has a valid value even if nothing is written to the
    // buffer.
    wchar_t radius[128] = L"";
    kvdbRToS(m_indicator->errorRadius(), 2, -1, radius, 128);
    const struct {
        unsigned label;
        KvString value;
    } rows[] = {{2487, latitude}, {2488, longitude}, {2490, altitude}, {2510, radius}};
    for (const auto& row : rows) data.rows.push_back({loadResourceString(row.label), KvValue(row.value), 0});
}
