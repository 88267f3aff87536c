/*
 * Intersects 2-D linear entities held as an origin and an unnormalised direction, so a segment
 * runs from parameter 0 to 1. Solving for both parameters at once lets each entity judge with its
 * own onEntity whether the crossing lies on it.
 */
#include "draxel/ge_line_seg2d.h"

#include <cmath>

// Bound in each thread to that thread's own ::gTol, so both names reach one object.
thread_local KvGeTol& KvGeContext::gTol = ::gTol;

KvGeLineSeg2d::KvGeLineSeg2d(const KvGePoint2d& start, const KvGePoint2d& end)
    : KvGeLinearEnt2d(start, {end.x - start.x, end.y - start.y}) {}

double KvGeLineSeg2d::length() const { return std::hypot(m_direction.x, m_direction.y); }

bool KvGeLinearEnt2d::intersectWith(const KvGeLinearEnt2d& other, KvGePoint2d& point, const KvGeTol& tol) const {
    const double lengthA = std::hypot(m_direction.x, m_direction.y);
    const double lengthB = std::hypot(other.m_direction.x, other.m_direction.y);
    if (!(lengthA > 0) || !(lengthB > 0)) return false;
    const double cross = m_direction.x * other.m_direction.y - m_direction.y * other.m_direction.x;
    // The sine of the angle between the two: at or below the vector tolerance they are parallel.
    if (std::fabs(cross) <= tol.equalVector * lengthA * lengthB) return false;
    const double dx = other.m_origin.x - m_origin.x, dy = other.m_origin.y - m_origin.y;
    // For (0,0)-(4,0) against (1,-1)-(1,1), cross is 8, t is 2/8 = 0.25 and u is 4/8 = 0.5, giving
    // the point (1, 0).
    const double t = (dx * other.m_direction.y - dy * other.m_direction.x) / cross;
    const double u = (dx * m_direction.y - dy * m_direction.x) / cross;
    // Dividing by the length turns a distance tolerance into a parameter one. On failure the
    // caller's point is left untouched.
    if (!onEntity(t, tol.equalPoint / lengthA) || !other.onEntity(u, tol.equalPoint / lengthB)) return false;
    point = {m_origin.x + t * m_direction.x, m_origin.y + t * m_direction.y};
    return true;
}
