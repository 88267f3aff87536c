#pragma once
// Straight 2-D entities of the host geometry library (only the bounded segment here) and their
// intersection, with the host's global tolerance reachable as KvGeContext::gTol.

#include "draxel/ge.h"

// The host's geometry context: the global tolerance (the same object as gTol, the calling
// thread's).
struct DRAXEL_API KvGeContext {
    static thread_local KvGeTol& gTol;
};

// A straight 2-D entity from a start point along a direction; the base of the 2-D lines.
class DRAXEL_API KvGeLinearEnt2d {
public:
    virtual ~KvGeLinearEnt2d() = default;

    // The one point this entity shares with other, within tol.equalPoint (so ends that meet
    // count). Parallel entities, collinear ones included, share no single point: false, and
    // point is untouched.
    bool intersectWith(const KvGeLinearEnt2d& other, KvGePoint2d& point, const KvGeTol& tol = KvGeContext::gTol) const;

protected:
    KvGeLinearEnt2d(const KvGePoint2d& origin, const KvGePoint2d& direction) : m_origin(origin), m_direction(direction) {}
    // Whether the parameter t (0 at the origin, 1 one direction further) lies on the entity,
    // slack being tolerance in parameter units.
    virtual bool onEntity(double t, double slack) const = 0;

    KvGePoint2d m_origin;
    KvGePoint2d m_direction;
};

class DRAXEL_API KvGeLineSeg2d : public KvGeLinearEnt2d {
public:
    KvGeLineSeg2d(const KvGePoint2d& start, const KvGePoint2d& end);

    KvGePoint2d startPoint() const { return m_origin; }
    KvGePoint2d endPoint() const { return {m_origin.x + m_direction.x, m_origin.y + m_direction.y}; }
    double length() const;

protected:
    bool onEntity(double t, double slack) const override { return t >= -slack && t <= 1 + slack; }
};
