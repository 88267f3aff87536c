#include "draxel/db_extents.h"

#include <algorithm>

KvDbExtents::KvDbExtents(const KvGePoint3d& a, const KvGePoint3d& b) {
    addPoint(a);
    addPoint(b);
}

void KvDbExtents::addPoint(const KvGePoint3d& p) {
    if (m_empty) {
        m_min = m_max = p;
        m_empty = false;
        return;
    }
    m_min = KvGePoint3d(std::min(m_min.x, p.x), std::min(m_min.y, p.y), std::min(m_min.z, p.z));
    m_max = KvGePoint3d(std::max(m_max.x, p.x), std::max(m_max.y, p.y), std::max(m_max.z, p.z));
}

void KvDbExtents::transformBy(const KvGeMatrix3d& t) {
    if (m_empty) return;
    const KvGePoint3d a = m_min, b = m_max;
    m_empty = true;
    for (int i = 0; i < 8; ++i)
        addPoint(t.apply(KvGePoint3d(i & 1 ? b.x : a.x, i & 2 ? b.y : a.y, i & 4 ? b.z : a.z)));
}
