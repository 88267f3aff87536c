#pragma once
// The projection of a view onto a viewport's pixels, shared by the viewports' conversions and
// the renderer. Device pixels count x to the right and y downward from the viewport's top-left
// corner.

#include "affine.h"
#include "draxel/ge.h"
#include "draxel/viewport.h"

namespace draxel_host {

// The direction's base axes: for a view from above or below, world X and then the screen's y
// as direction x X; otherwise x along Z x direction.
void viewBaseAxes(const KvGeVector3d& direction, KvGeVector3d& bx, KvGeVector3d& by);

// A perspective camera looks at the view-plane point of the centre (the target moved by the
// centre), so that the camera's position, target and field describe the view wholly.
struct ViewProjection {
    KvGePoint3d target;                    // origin of view-plane coordinates
    KvGePoint3d lookAt;                    // the view-plane point at the middle of the viewport
    KvGeVector3d dir{0, 0, 1}, ex{1, 0, 0}, ey{0, 1, 0};
    KvGePoint2d center;
    double viewWidth = 1, viewHeight = 1;  // of the view plane shown
    int width = 1, height = 1;             // pixels
    double sx = 1, sy = 1;                 // drawing units per pixel at the target plane
    bool perspective = false;
    double distance = 1;                   // camera to target
    KvGePoint3d camera;

    static ViewProjection of(const KvViewData& view, int widthPx, int heightPx);
    // A parallel top view showing exactly the x and y extents on the pixel grid.
    static ViewProjection topView(const KvGePoint3d& minPoint, const KvGePoint3d& maxPoint, int widthPx, int heightPx);

    double nearDistance() const { return distance * 1e-3; }
    // Homogeneous screen coordinates: view-plane x and y from the middle of the viewport, scaled
    // by w; w is 1 for a parallel view and the depth in front of the camera (over the distance)
    // for a perspective one.
    void homogeneous(const KvGePoint3d& p, double& x, double& y, double& w) const;
    bool inFront(const KvGePoint3d& p) const;
    // World to device pixel; false behind (or too near) a perspective camera.
    bool worldToDevice(const KvGePoint3d& p, KvGePoint2d& device) const;
    // Device pixel to the world point of the view plane (through the target) that it shows.
    KvGePoint3d deviceToWorld(const KvGePoint2d& device) const;
    KvGePoint3d viewPlaneToWorld(const KvGePoint3d& v) const;
    bool worldToViewPlane(const KvGePoint3d& p, KvGePoint3d& v) const;
    // Drawing units per pixel at a world point's depth.
    double unitsPerPixelAt(const KvGePoint3d& p) const;

};

}  // namespace draxel_host
