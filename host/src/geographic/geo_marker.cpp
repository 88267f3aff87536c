// The position marker: its database side and its picture. draw() records the request so its
// callers can be followed; the renderer asks for the world draw.

#include "draxel/geo_marker.h"

#include <cmath>

#include "draxel/gi_draw.h"
#include "runtime_state.h"

using namespace draxel_host;

DRAXEL_DEFINE_CLASS(KvDbGeoPositionMarker, KvDbEntity)

KvDbGeoPositionMarker::KvDbGeoPositionMarker() = default;
// A radius that is zero, negative or NaN becomes 1 and a negative or NaN gap becomes 0, since a
// constructor has no status to return; the setters refuse such values instead.
KvDbGeoPositionMarker::KvDbGeoPositionMarker(const KvGePoint3d& position, double radius, double labelGap)
    : m_position(position), m_radius(radius > 0 ? radius : 1), m_labelGap(labelGap >= 0 ? labelGap : 0) {}
KvDbGeoPositionMarker::~KvDbGeoPositionMarker() = default;

Drxl::ErrorStatus KvDbGeoPositionMarker::setPosition(const KvGePoint3d& position) {
    assertWriteEnabled();
    m_position = position;
    return Drxl::eOk;
}

Drxl::ErrorStatus KvDbGeoPositionMarker::setRadius(double radius) {
    // The negated comparison also catches NaN, which fails every ordering test. Checking before
    // assertWriteEnabled means a refused value leaves the marker untouched.
    if (!(radius > 0) || !std::isfinite(radius)) return Drxl::eInvalidInput;
    assertWriteEnabled();
    m_radius = radius;
    return Drxl::eOk;
}

Drxl::ErrorStatus KvDbGeoPositionMarker::setLabelGap(double gap) {
    if (!(gap >= 0) || !std::isfinite(gap)) return Drxl::eInvalidInput;
    assertWriteEnabled();
    m_labelGap = gap;
    return Drxl::eOk;
}

// Hands out a fresh copy that the caller must delete. Editing it does not change the marker until
// it is passed to setMText, which copies again.
KvDbMText* KvDbGeoPositionMarker::mtext() const {
    if (!m_label) return nullptr;
    auto* copy = new KvDbMText();
    copy->copyFrom(*m_label);
    return copy;
}

Drxl::ErrorStatus KvDbGeoPositionMarker::setMText(const KvDbMText* label) {
    assertWriteEnabled();
    if (!label) {
        m_label.reset();
        return Drxl::eOk;
    }
    // The copy is finished before m_label is replaced, so an exception while copying leaves the
    // old label in place.
    auto copy = std::make_unique<KvDbMText>();
    copy->copyFrom(*label);
    m_label = std::move(copy);
    return Drxl::eOk;
}

Drxl::ErrorStatus KvDbGeoPositionMarker::setMTextVisible(bool visible) {
    assertWriteEnabled();
    m_labelVisible = visible;
    return Drxl::eOk;
}

Drxl::ErrorStatus KvDbGeoPositionMarker::draw() {
    if (!isReadEnabled() && !isNewObject()) return Drxl::eNotOpenForRead;
    record(L"draw KvDbGeoPositionMarker " + std::to_wstring(objectId().handle()) + (m_labelVisible ? L"" : L" hidden label"));
    return Drxl::eOk;
}

namespace {
const KvCmEntityColor kMarkerColor(228, 52, 52);
const KvCmEntityColor kLabelColor(255, 255, 255);
constexpr double kRingWeight = 2;  // pixels
}  // namespace

bool KvDbGeoPositionMarker::worldDraw(KvGiWorldDraw* wd) {
    if (!wd) return true;
    KvGiWorldGeometry& g = wd->geometry();
    KvGiSubEntityTraits& traits = wd->subEntityTraits();
    // The marker lies in its label's plane, the drawing's XY plane without one.
    const KvGeVector3d normal = m_label ? m_label->normal() : KvGeVector3d::kZAxis;
    traits.setTrueColor(kMarkerColor);
    traits.setLineWeight(kRingWeight);
    traits.setFillType(kKvGiFillNever);
    // Traits apply to the geometry that follows them, so each circle needs its fill type set
    // first: an outline at full radius, then a solid disc. A radius of 3 gives a disc of radius 1.
    g.circle(m_position, m_radius, normal);
    traits.setFillType(kKvGiFillAlways);
    g.circle(m_position, m_radius / 3, normal);
    // Puts fill and line weight back before the label draws, so that it does not inherit the
    // marker's solid fill or ring weight.
    traits.setFillType(kKvGiFillNever);
    traits.setLineWeight(1);
    if (m_label && m_labelVisible) {
        traits.setTrueColor(kLabelColor);
        m_label->worldDraw(wd);
    }
    return true;
}
