#pragma once
// Simple host solids tessellated into meshes, for drawables that draw small 3-D shapes
// (markers, pins) as shells. Each solid stands along one axis of its own frame (0: X, 1: Y,
// 2: Z); the circles around that axis are approximated by the segment count. A solid is
// tessellated once and drawn as often as wanted.

#include <cstdint>

#include "draxel/ge.h"
#include "draxel/kv_core.h"

class KvGiGeometry;

class DRAXEL_API Solid {
public:
    virtual ~Solid();

    // A closed solid also gets the discs that close its open ends (read when tessellating).
    void setClosed(bool closed) { m_closed = closed; }
    bool isClosed() const { return m_closed; }

    // The mesh of the last tessellation: vertices and the face list of KvGiGeometry::shell
    // (for each face its vertex count, then its vertex indices). Empty until tessellated.
    const KvArray<KvGePoint3d>& vertices() const { return m_vertices; }
    const KvArray<int32_t>& faceList() const { return m_faceList; }
    bool isTessellated() const { return !m_faceList.empty(); }

    // Draws the mesh as a shell (filled while the traits' fill type is kKvGiFillAlways); false
    // when nothing was tessellated.
    bool draw(KvGiGeometry& geometry) const;

protected:
    void clear();
    // The point at the angle of segment i on the circle of that radius, at that height along
    // the axis.
    static KvGePoint3d onCircle(int i, int segments, double radius, double height, int axis);
    // Appends a ring of segment points and answers the index of its first one.
    int32_t addRing(int segments, double radius, double height, int axis);
    int32_t addPoint(const KvGePoint3d& point);
    // A disc over a ring, its vertices ordered so that its normal points along +axis (or -axis).
    void addDisc(int32_t ring, int segments, bool facingPositive);
    void addFace(std::initializer_list<int32_t> indices);

    KvArray<KvGePoint3d> m_vertices;
    KvArray<int32_t> m_faceList;
    bool m_closed = false;
};

class DRAXEL_API Cylinder : public Solid {
public:
    // The side of a cylinder of the radius from start to start + height along the axis (a
    // closed one with both ends). False, leaving the mesh empty, for fewer than 3 segments, a
    // radius that is not positive, a zero height or an axis other than 0 to 2.
    bool tessellate(int segments, double radius, double height, double start, int axis);
};

class DRAXEL_API Cone : public Cylinder {
public:
    // The side of a cone whose base circle of the radius lies at base along the axis and whose
    // apex lies at base + height (a closed one with its base disc). False as for the cylinder.
    bool tessellate(int segments, double baseRadius, double height, double base, int axis);
};

class DRAXEL_API ConeBase : public Cylinder {
public:
    // A disc of the radius at offset along the axis, facing along +axis (facingPositive) or
    // -axis. False as for the cylinder.
    bool tessellate(int segments, double radius, double offset, int axis, bool facingPositive);
};
