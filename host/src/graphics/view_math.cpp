/*
 * Turns a view and a pixel size into a fixed frame of axes, scales and camera, and converts points
 * through it. The two factories fill a ViewProjection, and its const methods then only read it, so
 * a changed view or size needs a new one. World points pass through homogeneous(), whose w carries
 * the perspective depth, before they become pixels or view-plane coordinates. The way back works
 * on the view plane alone.
 */
#include "view_math.h"

#include <cmath>

namespace draxel_host {

// From the front, direction (0, -1, 0) gives bx (1, 0, 0) and by (0, 0, 1). From above, (0, 0, 1)
// gives world X and Y.
void viewBaseAxes(const KvGeVector3d& direction, KvGeVector3d& bx, KvGeVector3d& by) {
    KvGeVector3d d = direction.normal();
    // Near the vertical the cross product with Z shrinks towards zero and its heading becomes
    // unstable, so X is used instead.
    const double limit = 1.0 / 64.0;
    if (std::fabs(d.x) < limit && std::fabs(d.y) < limit) {
        bx = KvGeVector3d::kXAxis;
    } else {
        bx = KvGeVector3d::kZAxis.crossProduct(d).normal();
    }
    by = d.crossProduct(bx).normal();
}

ViewProjection ViewProjection::of(const KvViewData& view, int widthPx, int heightPx) {
    ViewProjection p;
    p.width = widthPx > 0 ? widthPx : 1;
    p.height = heightPx > 0 ? heightPx : 1;
    p.target = view.target;
    p.dir = view.direction.length() > 0 ? view.direction.normal() : KvGeVector3d::kZAxis;
    KvGeVector3d bx, by;
    viewBaseAxes(p.dir, bx, by);
    double c = std::cos(view.twist), s = std::sin(view.twist);
    // A positive twist turns the picture counterclockwise: at a quarter turn ey equals bx, so what
    // pointed right now points up.
    p.ex = bx * c - by * s;
    p.ey = bx * s + by * c;
    p.center = view.center;
    p.viewHeight = view.height > 0 ? view.height : 1;
    // The width follows from the pixel aspect, which makes sx and sy equal. Height 100 on 800 by
    // 600 pixels gives 133.33 and 1/6 unit per pixel.
    p.viewWidth = p.viewHeight * p.width / p.height;
    p.sx = p.viewWidth / p.width;
    p.sy = p.viewHeight / p.height;
    p.perspective = view.perspective;
    double lens = view.lensLength > 0 ? view.lensLength : 50;
    // A longer lens moves the camera back and keeps the view height: height 100 with lens 50 gives
    // 208.33.
    p.distance = view.perspective ? p.viewHeight * lens / 24.0 : p.viewHeight;
    p.lookAt = p.target + p.ex * p.center.x + p.ey * p.center.y;
    p.camera = p.lookAt + p.dir * p.distance;
    return p;
}

ViewProjection ViewProjection::topView(const KvGePoint3d& minPoint, const KvGePoint3d& maxPoint, int widthPx,
                                       int heightPx) {
    ViewProjection p;
    p.width = widthPx > 0 ? widthPx : 1;
    p.height = heightPx > 0 ? heightPx : 1;
    p.target = KvGePoint3d((minPoint.x + maxPoint.x) / 2, (minPoint.y + maxPoint.y) / 2, (minPoint.z + maxPoint.z) / 2);
    p.viewWidth = std::fabs(maxPoint.x - minPoint.x);
    p.viewHeight = std::fabs(maxPoint.y - minPoint.y);
    if (!(p.viewWidth > 0)) p.viewWidth = 1;
    if (!(p.viewHeight > 0)) p.viewHeight = 1;
    p.sx = p.viewWidth / p.width;
    p.sy = p.viewHeight / p.height;
    // Longer than the whole z range, so the camera stands above the highest point.
    p.distance = std::max(p.viewHeight, std::fabs(maxPoint.z - minPoint.z) + 1);
    p.lookAt = p.target;
    p.camera = p.target + p.dir * p.distance;
    return p;
}

void ViewProjection::homogeneous(const KvGePoint3d& p, double& x, double& y, double& w) const {
    if (!perspective) {
        KvGeVector3d d = p - lookAt;
        x = d.dotProduct(ex);
        y = d.dotProduct(ey);
        w = 1;
        return;
    }
    KvGeVector3d d = p - camera;
    x = d.dotProduct(ex);
    y = d.dotProduct(ey);
    // A point at lookAt has w 1, and one halfway to the camera has 0.5 and so appears twice as
    // large.
    w = -d.dotProduct(dir) / distance;
}

bool ViewProjection::inFront(const KvGePoint3d& p) const {
    if (!perspective) return true;
    return -(p - camera).dotProduct(dir) >= nearDistance();
}

bool ViewProjection::worldToDevice(const KvGePoint3d& p, KvGePoint2d& device) const {
    double x, y, w;
    homogeneous(p, x, y, w);
    // w times distance is the depth. Testing it first keeps the divisions below away from zero and
    // negative w.
    if (perspective && w * distance < nearDistance()) return false;
    device.x = width / 2.0 + x / w / sx;
    device.y = height / 2.0 - y / w / sy;
    return true;
}

KvGePoint3d ViewProjection::deviceToWorld(const KvGePoint2d& device) const {
    double u = center.x + (device.x - width / 2.0) * sx;
    double v = center.y - (device.y - height / 2.0) * sy;
    return target + ex * u + ey * v;
}

KvGePoint3d ViewProjection::viewPlaneToWorld(const KvGePoint3d& v) const {
    return target + ex * v.x + ey * v.y + dir * v.z;
}

bool ViewProjection::worldToViewPlane(const KvGePoint3d& p, KvGePoint3d& v) const {
    double x, y, w;
    homogeneous(p, x, y, w);
    if (perspective && w * distance < nearDistance()) return false;
    v = KvGePoint3d(center.x + x / w, center.y + y / w, 0);
    return true;
}

double ViewProjection::unitsPerPixelAt(const KvGePoint3d& p) const {
    double s = sy;
    if (!perspective) return s;
    double w = -(p - camera).dotProduct(dir) / distance;
    // The floor keeps the result positive at or behind the camera.
    return w > 1e-9 ? s * w : s * 1e-9;
}

}  // namespace draxel_host
