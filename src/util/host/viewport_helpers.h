#pragma once
// Finding and describing the host's viewports: which space is current, which viewports exist
// and are visible, a viewport's pixel rectangle, the part of the ground plane a view shows, the
// region between two picked screen corners, the per-viewport "GEOMAPMODE", the temporary
// graphics view, and zooming an empty drawing to its location. Main thread only.
//
// A viewport is known by its id: its viewport-table record (model space), or its entity when
// that is null (paper space). The ground plane passes through the geographic data's design
// point, normal to its up direction.

#include <cstdint>

#include "draxel/db.h"
#include "draxel/geo_data.h"
#include "draxel/gs.h"
#include "draxel/viewport.h"

// True when "TILEMODE" is 1.
bool isModelSpace();
// True when paper space itself is current: "TILEMODE" is not 1 and "CVPORT" is 1.
bool isPaperSpaceActive();
// The layout of the active space's block; the null id when it cannot be found or opened.
void currentLayoutId(KvDbObjectId& layoutId);

// The host's current viewport (the application services' globals, else the default ones).
KvViewport* currentViewport();
// A viewport's id: its record id, else its entity id; null for no viewport.
KvDbObjectId viewportIdOf(const KvViewport* viewport);
// The shown viewport of that id, or null (also for the null id).
KvViewport* findViewport(const KvDbObjectId& id);
// The ids of the visible viewports, in the host's order.
void visibleViewports(KvArray<KvDbObjectId>& ids);
// The pixel rectangle in the drawing window, y downward; nothing is written without a viewport.
void viewportWindowRect(const KvViewport* viewport, int& left, int& top, int& right, int& bottom);

// The four view-plane corners (lower left, lower right, upper right, upper left) put on the
// ground plane; empty without a viewport. A corner whose ray misses the plane stays (0, 0, 0).
void viewRegionOnGeoPlane(KvViewport* viewport, const KvDbGeoData* geoData, KvArray<KvGePoint3d>& region);
// Where the view's ray through a world point meets the ground plane; out keeps its value when
// it does not.
void intersectViewRaysWithGeoPlane(const KvDbGeoData* geoData, const KvGePoint3d& point, KvViewport* viewport,
                                   KvGePoint3d& out);
// The world region whose screen image is the rectangle between two picked corners, as lower
// left, lower right, upper right and upper left on the screen. False without a viewport, for
// an empty rectangle, or when a corner cannot be formed.
bool viewportVisibleRegion(KvViewport* viewport, const KvGePoint3d& first, const KvGePoint3d& opposite,
                           KvArray<KvGePoint3d>& region);

// Whether the view carries the host's tag "3D Drawing"; the cache records the view and the
// answer. Callers ask again only when the viewport's graphics view is another object.
bool is3dDrawingView(KvGsViewTagCache& cache, const KvGsView* view);
// The same for a viewport's current 3-D graphics view, answered from its cache while the view
// is the same object.
bool viewportShows3dDrawing(KvViewport* viewport);

// Makes the viewport of an id current in the host's globals (without activating it) and makes
// the previous one current again when it goes. It does nothing for the null id, an id of
// another drawing than the working one, an id that names no viewport, or the current one.
class ViewportSwitcher {
public:
    explicit ViewportSwitcher(const KvDbObjectId& id);
    ~ViewportSwitcher();
    ViewportSwitcher(const ViewportSwitcher&) = delete;
    ViewportSwitcher& operator=(const ViewportSwitcher&) = delete;
    // True when the id's viewport is current now (switched to, or current already).
    bool reached() const { return m_reached; }

private:
    KvViewport* m_previous = nullptr;
    bool m_reached = false;
};

// The viewport's "GEOMAPMODE" (its live-map type). An id the switcher cannot reach is left
// alone and reads 0, rather than acting on whatever viewport is current.
void setGeoMapMode(int16_t value, const KvDbObjectId& id);
int getGeoMapMode(const KvDbObjectId& id);

// Zooms an empty drawing (nothing in model space) to 5 km around its geographic marker. A
// drawing whose horizontal unit scale is 0 is left alone.
void zoomExtentsWithGeoMarker(KvViewport* viewport);

// A temporary graphics view set up like a viewport: a clone of its current 3-D view, or a view
// of an off-screen device of the 3-D drawing kernel. The destructor releases it.
struct KvGeoTemporaryView {
    KvViewport* viewport = nullptr;
    KvGsView* view = nullptr;
    KvGsDevice* device = nullptr;      // null for a clone
    KvGsGraphicsKernel* kernel = nullptr;  // null for a clone

    KvGeoTemporaryView() = default;
    explicit KvGeoTemporaryView(KvViewport* vp) : viewport(vp) {}
    ~KvGeoTemporaryView();
    KvGeoTemporaryView(const KvGeoTemporaryView&) = delete;
    KvGeoTemporaryView& operator=(const KvGeoTemporaryView&) = delete;
};

// Fills the view (null when none could be made) for the viewport field.
void createTemporaryView(KvGeoTemporaryView& temporary);
void releaseTemporaryView(KvGeoTemporaryView& temporary);
