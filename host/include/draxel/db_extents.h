#pragma once
// An axis-aligned box in world coordinates: empty until a point is added.

#include "draxel/ge.h"
#include "draxel/kv_core.h"

class DRAXEL_API KvDbExtents {
public:
    KvDbExtents() = default;
    // The box of the two corners, whatever their order.
    KvDbExtents(const KvGePoint3d& a, const KvGePoint3d& b);

    bool isEmpty() const { return m_empty; }
    KvGePoint3d minPoint() const { return m_min; }
    KvGePoint3d maxPoint() const { return m_max; }

    void addPoint(const KvGePoint3d& point);
    // The box around the eight transformed corners; an empty box stays empty.
    void transformBy(const KvGeMatrix3d& transform);

private:
    KvGePoint3d m_min, m_max;
    bool m_empty = true;
};
