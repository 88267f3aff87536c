/*
 * Builds affine transforms and applies them to points and vectors. Translation, rotation and
 * scaling start from a default matrix, which is the identity, and fill in only what differs.
 * Rotation and scaling are built about the origin and then wrapped in two translations, so their
 * centre stays fixed. A product applies its right-hand factor first.
 */
#include <cmath>

#include "draxel/ge.h"

#include "affine.h"

// Each thread has its own tolerance, so a change made in one thread is not seen in another.
thread_local KvGeTol gTol;

const KvGeVector3d KvGeVector3d::kXAxis(1, 0, 0);
const KvGeVector3d KvGeVector3d::kYAxis(0, 1, 0);
const KvGeVector3d KvGeVector3d::kZAxis(0, 0, 1);
const KvGePoint3d KvGePoint3d::kOrigin(0, 0, 0);

KvGeVector3d KvGeVector3d::perpVector() const {
    // The arbitrary-axis rule: near the Z axis use the world Y axis, else the world Z axis.
    const double limit = 1.0 / 64.0;
    // Unit length comes first so that the limit tests direction alone. For (0, 0, 1) the Y axis is
    // chosen and the result is (1, 0, 0); for (1, 0, 0) the Z axis gives (0, 1, 0).
    KvGeVector3d n = normal();
    KvGeVector3d axis = (std::fabs(n.x) < limit && std::fabs(n.y) < limit) ? kYAxis : kZAxis;
    return axis.crossProduct(n).normal();
}

KvGeMatrix3d KvGeMatrix3d::translation(const KvGeVector3d& v) {
    KvGeMatrix3d m;
    m.m[0][3] = v.x;
    m.m[1][3] = v.y;
    m.m[2][3] = v.z;
    return m;
}

KvGeMatrix3d KvGeMatrix3d::rotation(double angle, const KvGeVector3d& axis, const KvGePoint3d& center) {
    KvGeVector3d u = axis.normal();
    double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    KvGeMatrix3d r;
    r.m[0][0] = t * u.x * u.x + c;
    r.m[0][1] = t * u.x * u.y - s * u.z;
    r.m[0][2] = t * u.x * u.z + s * u.y;
    r.m[1][0] = t * u.x * u.y + s * u.z;
    r.m[1][1] = t * u.y * u.y + c;
    r.m[1][2] = t * u.y * u.z - s * u.x;
    r.m[2][0] = t * u.x * u.z - s * u.y;
    r.m[2][1] = t * u.y * u.z + s * u.x;
    r.m[2][2] = t * u.z * u.z + c;
    return translation(center.asVector()) * r * translation(-center.asVector());
}

KvGeMatrix3d KvGeMatrix3d::scaling(double s, const KvGePoint3d& center) {
    KvGeMatrix3d m;
    m.m[0][0] = m.m[1][1] = m.m[2][2] = s;
    // With s = 2 and centre (1, 0, 0), the point (3, 0, 0) goes to (2, 0, 0), then (4, 0, 0), then
    // (5, 0, 0).
    return translation(center.asVector()) * m * translation(-center.asVector());
}

KvGeMatrix3d KvGeMatrix3d::worldToPlane(const KvGeVector3d& normal) {
    // A zero normal falls back to the world Z axis, for which the axes come out as the world's
    // own.
    const KvGeVector3d z = normal.length() > 0 ? normal.normal() : KvGeVector3d::kZAxis;
    const KvGeVector3d x = z.perpVector();
    const KvGeVector3d y = z.crossProduct(x).normal();
    return draxel_host::matrixOfRows(x, y, z);
}

KvGeMatrix3d KvGeMatrix3d::operator*(const KvGeMatrix3d& o) const {
    KvGeMatrix3d r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += m[i][k] * o.m[k][j];
            r.m[i][j] = sum;
        }
    return r;
}

KvGePoint3d KvGeMatrix3d::apply(const KvGePoint3d& p) const {
    return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3], m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
            m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]};
}

// The translation column is left out, since a direction has no position to move.
KvGeVector3d KvGeMatrix3d::apply(const KvGeVector3d& v) const {
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}

bool KvGeMatrix3d::isIdentity() const { return *this == KvGeMatrix3d(); }
