// The host solids: rings of points around an axis joined into faces.

#include "draxel/gi_solids.h"

#include <cmath>

#include "draxel/gi_draw.h"

namespace {

// Fewer than three points make no face. The axis check also guards the three-element arrays that
// are later indexed by axis.
bool acceptable(int segments, double radius, int axis) {
    return segments >= 3 && std::isfinite(radius) && radius > 0 && axis >= 0 && axis <= 2;
}

}  // namespace

Solid::~Solid() = default;

// The face list is a flat run of faces, each a point count followed by that many vertex indices.
bool Solid::draw(KvGiGeometry& geometry) const {
    if (!isTessellated()) return false;
    return geometry.shell(uint32_t(m_vertices.size()), m_vertices.data(), uint32_t(m_faceList.size()), m_faceList.data());
}

void Solid::clear() {
    m_vertices.clear();
    m_faceList.clear();
}

KvGePoint3d Solid::onCircle(int i, int segments, double radius, double height, int axis) {
    const double t = 2 * M_PI * i / segments;
    double c[3];
    // The circle lies in the plane of the two axes that follow the solid's axis in turn.
    c[axis] = height;
    // For axis 2 the cosine goes to x and the sine to y; for axis 1 they go to z and x. Keeping
    // this cyclic order is what makes rings counter-clockwise about every axis.
    c[(axis + 1) % 3] = radius * std::cos(t);
    c[(axis + 2) % 3] = radius * std::sin(t);
    return KvGePoint3d(c[0], c[1], c[2]);
}

int32_t Solid::addPoint(const KvGePoint3d& point) {
    m_vertices.push_back(point);
    return int32_t(m_vertices.size() - 1);
}

// Returns the index of the ring's first point; the others follow it without gaps, which the face
// builders rely on.
int32_t Solid::addRing(int segments, double radius, double height, int axis) {
    const int32_t first = int32_t(m_vertices.size());
    for (int i = 0; i < segments; ++i) m_vertices.push_back(onCircle(i, segments, radius, height, axis));
    return first;
}

void Solid::addDisc(int32_t ring, int segments, bool facingPositive) {
    // The ring runs counter-clockwise seen from +axis.
    m_faceList.push_back(segments);
    // Reversing the order turns the face over: ring 0 with 4 segments gives 0 1 2 3 or 3 2 1 0.
    for (int i = 0; i < segments; ++i) m_faceList.push_back(ring + (facingPositive ? i : segments - 1 - i));
}

void Solid::addFace(std::initializer_list<int32_t> indices) {
    m_faceList.push_back(int32_t(indices.size()));
    m_faceList.insert(m_faceList.end(), indices);
}

bool Cylinder::tessellate(int segments, double radius, double height, double start, int axis) {
    // Clearing before the checks means that rejected input leaves an empty solid and not the
    // former shape.
    clear();
    if (!acceptable(segments, radius, axis) || !std::isfinite(height) || height == 0 || !std::isfinite(start)) return false;
    const int32_t low = addRing(segments, radius, start, axis);
    const int32_t high = addRing(segments, radius, start + height, axis);
    for (int i = 0; i < segments; ++i) {
        // The remainder joins the last point to the first: with 8 segments, point 7 pairs with
        // point 0.
        const int32_t j = (i + 1) % segments;
        // With 8 segments the low ring is 0 to 7 and the high ring 8 to 15, so the first side is
        // 0, 1, 9, 8.
        addFace({low + i, low + j, high + j, high + i});
    }
    if (m_closed) {
        // A negative height puts the "high" ring below the "low" one, so both caps swap their
        // facing to keep looking outward.
        const bool upward = height > 0;
        addDisc(low, segments, !upward);
        addDisc(high, segments, upward);
    }
    return true;
}

bool Cone::tessellate(int segments, double baseRadius, double height, double base, int axis) {
    clear();
    if (!acceptable(segments, baseRadius, axis) || !std::isfinite(height) || height == 0 || !std::isfinite(base))
        return false;
    const int32_t ring = addRing(segments, baseRadius, base, axis);
    double apex[3] = {0, 0, 0};
    apex[axis] = base + height;
    // The tip is added after the ring, so its index equals the number of segments.
    const int32_t tip = addPoint(KvGePoint3d(apex[0], apex[1], apex[2]));
    for (int i = 0; i < segments; ++i) addFace({ring + i, ring + (i + 1) % segments, tip});
    // The base faces away from the apex.
    if (m_closed) addDisc(ring, segments, height < 0);
    return true;
}

bool ConeBase::tessellate(int segments, double radius, double offset, int axis, bool facingPositive) {
    clear();
    if (!acceptable(segments, radius, axis) || !std::isfinite(offset)) return false;
    // The ring's points are shared by no side faces here; the disc is the whole solid.
    addDisc(addRing(segments, radius, offset, axis), segments, facingPositive);
    return true;
}
