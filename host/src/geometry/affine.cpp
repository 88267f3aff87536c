/*
 * Builds a matrix from three row vectors and inverts affine matrices in closed form, from
 * cofactors and the determinant. The inversion reads only the upper three rows, taking the bottom
 * one to be 0, 0, 0, 1.
 */
#include "affine.h"

#include <cmath>

namespace draxel_host {

KvGeMatrix3d matrixOfRows(const KvGeVector3d& x, const KvGeVector3d& y, const KvGeVector3d& z) {
    KvGeMatrix3d m;
    const KvGeVector3d rows[3] = {x, y, z};
    for (int i = 0; i < 3; ++i) {
        m.m[i][0] = rows[i].x;
        m.m[i][1] = rows[i].y;
        m.m[i][2] = rows[i].z;
    }
    return m;
}

bool invertAffine(const KvGeMatrix3d& m, KvGeMatrix3d& inverse) {
    const auto& a = m.m;
    double c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    double c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    double c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    double det = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
    // Resets the output while `a` still refers to m, so inverse must be a different object from m.
    inverse = KvGeMatrix3d();
    // Written negated so that a NaN determinant counts as singular too.
    if (!(std::fabs(det) > 1e-300)) return false;
    double r[3][3];
    r[0][0] = c00 / det;
    r[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) / det;
    r[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) / det;
    r[1][0] = c01 / det;
    r[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) / det;
    r[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) / det;
    r[2][0] = c02 / det;
    r[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) / det;
    r[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) / det;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) inverse.m[i][j] = r[i][j];
        // The inverse translation is the old one, negated and passed through the inverted 3x3
        // part: scale 2 with offset 6 gives 0.5 and -3.
        inverse.m[i][3] = -(r[i][0] * a[0][3] + r[i][1] * a[1][3] + r[i][2] * a[2][3]);
    }
    return true;
}

}  // namespace draxel_host
