#pragma once
// The host geometry library in small: points, vectors, a 4x4 matrix and the global tolerance.

#include <cmath>

#include "draxel/kv_core.h"

struct DRAXEL_API KvGeTol {
    double equalPoint = 1e-10;
    double equalVector = 1e-12;
};

// The host's global tolerance, one per thread: drawables draw a map image on several threads,
// and one that changes the tolerance around a call changes only its own thread's.
DRAXEL_API extern thread_local KvGeTol gTol;

struct KvGePoint2d {
    double x = 0, y = 0;
    KvGePoint2d() = default;
    KvGePoint2d(double x_, double y_) : x(x_), y(y_) {}
    bool operator==(const KvGePoint2d&) const = default;
};

struct KvGeVector3d {
    double x = 0, y = 0, z = 0;
    KvGeVector3d() = default;
    KvGeVector3d(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
    static const KvGeVector3d kXAxis, kYAxis, kZAxis;
    double length() const { return std::sqrt(x * x + y * y + z * z); }
    double dotProduct(const KvGeVector3d& v) const { return x * v.x + y * v.y + z * v.z; }
    KvGeVector3d crossProduct(const KvGeVector3d& v) const {
        return {y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x};
    }
    KvGeVector3d normal() const {
        double l = length();
        return l > 0 ? KvGeVector3d(x / l, y / l, z / l) : *this;
    }
    // A vector perpendicular to this one (the arbitrary-axis rule of the host).
    KvGeVector3d perpVector() const;
    KvGeVector3d operator+(const KvGeVector3d& v) const { return {x + v.x, y + v.y, z + v.z}; }
    KvGeVector3d operator-(const KvGeVector3d& v) const { return {x - v.x, y - v.y, z - v.z}; }
    KvGeVector3d operator-() const { return {-x, -y, -z}; }
    KvGeVector3d operator*(double s) const { return {x * s, y * s, z * s}; }
    KvGeVector3d operator/(double s) const { return {x / s, y / s, z / s}; }
    bool isEqualTo(const KvGeVector3d& v, const KvGeTol& tol = gTol) const {
        return (*this - v).length() <= tol.equalVector;
    }
    // Pointing the same way: the unit vectors agree within the vector tolerance (false for a
    // zero vector).
    bool isCodirectionalTo(const KvGeVector3d& v, const KvGeTol& tol = gTol) const {
        const double a = length(), b = v.length();
        if (a <= tol.equalVector || b <= tol.equalVector) return false;
        return (*this / a - v / b).length() <= tol.equalVector;
    }
    bool operator==(const KvGeVector3d&) const = default;
};

struct KvGePoint3d {
    double x = 0, y = 0, z = 0;
    KvGePoint3d() = default;
    KvGePoint3d(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
    static const KvGePoint3d kOrigin;
    KvGePoint3d operator+(const KvGeVector3d& v) const { return {x + v.x, y + v.y, z + v.z}; }
    KvGePoint3d operator-(const KvGeVector3d& v) const { return {x - v.x, y - v.y, z - v.z}; }
    KvGeVector3d operator-(const KvGePoint3d& p) const { return {x - p.x, y - p.y, z - p.z}; }
    KvGeVector3d asVector() const { return {x, y, z}; }
    double distanceTo(const KvGePoint3d& p) const { return (*this - p).length(); }
    bool isEqualTo(const KvGePoint3d& p, const KvGeTol& tol = gTol) const {
        return distanceTo(p) <= tol.equalPoint;
    }
    bool operator==(const KvGePoint3d&) const = default;
};

// Row-major 4x4 affine matrix; points are column vectors.
struct DRAXEL_API KvGeMatrix3d {
    double m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    static KvGeMatrix3d translation(const KvGeVector3d& v);
    static KvGeMatrix3d rotation(double angle, const KvGeVector3d& axis, const KvGePoint3d& center);
    static KvGeMatrix3d scaling(double s, const KvGePoint3d& center);
    // World to the coordinates of a plane through the origin with that normal: x along the
    // normal's arbitrary-axis perpendicular (perpVector), y = normal x x, z along the normal.
    static KvGeMatrix3d worldToPlane(const KvGeVector3d& normal);
    KvGeMatrix3d operator*(const KvGeMatrix3d& o) const;
    KvGePoint3d apply(const KvGePoint3d& p) const;
    KvGeVector3d apply(const KvGeVector3d& v) const;
    bool isIdentity() const;
    bool operator==(const KvGeMatrix3d&) const = default;
};
