/*
 * Looks up the host's viewports, projects their views onto the ground plane, and changes or zooms
 * them. Ids are compared through viewportIdOf, so model and paper space viewports take one path.
 * The "GEOMAPMODE" functions hold a ViewportSwitcher, which keeps the wanted viewport current
 * while they read or write. The region functions rest on two small intersection helpers, and the
 * zoom works on a temporary view whose parameters are then copied to the real viewport. Several
 * results passed by reference keep the caller's value on failure, so callers preset them.
 */
#include "util/host/viewport_helpers.h"

#include <algorithm>
#include <cmath>

#include "draxel/layout.h"
#include "draxel/rx.h"
#include "draxel/sysvars.h"
#include "util/host/cs_helpers.h"

namespace {

bool readShort(const wchar_t* name, int16_t& value) {
    KvResBuf v;
    // A failed read leaves value alone; the callers preset 0 and also test the result, so an
    // unreadable variable answers false for both spaces.
    if (kvedGetVar(name, &v) != RTNORM) return false;
    value = v.rint;
    return true;
}

KvHostGlobals* hostGlobals() {
    if (KvHostGlobals* g = kvAppServicesGlobals()) return g;
    return kvDefaultGlobals();
}

// Where the view's ray from a point along a direction meets a plane, no further back than
// minT along it (what lies behind that is not seen); vectors within 1e-6 count as equal, so a
// ray along the plane meets it nowhere.
bool rayMeetsPlane(const KvGePoint3d& origin, const KvGeVector3d& direction, double minT, const KvGePoint3d& planePoint,
                   const KvGeVector3d& normal, KvGePoint3d& hit) {
    // With a unit direction, t is a distance in drawing units, and minT must be one too.
    KvGeVector3d d = direction.normal();
    KvGeVector3d n = normal.normal();
    if (!(d.length() > 0) || !(n.length() > 0)) return false;
    double along = d.dotProduct(n);
    if (std::fabs(along) <= 1e-6) return false;
    // From (0, 0, 10) looking along (0, 0, -2) at the plane z = 0, along is -1 and t is -10 / -1 =
    // 10, which gives the hit (0, 0, 0).
    double t = (planePoint - origin).dotProduct(n) / along;
    if (t <= minT) return false;
    hit = origin + d * t;
    return true;
}

// Where two lines meet, within the host's point tolerance.
bool linesMeet(const KvGePoint3d& p, const KvGeVector3d& u, const KvGePoint3d& q, const KvGeVector3d& v,
               KvGePoint3d& hit) {
    // Solves for the closest points of both lines. For p (0, 0, 0), u (1, 0, 0), q (3, 4, 0), v
    // (0, 2, 0): den is 4, s is 3 and t is -2, so both points are (3, 0, 0).
    KvGeVector3d w = p - q;
    double a = u.dotProduct(u), b = u.dotProduct(v), c = v.dotProduct(v), d = u.dotProduct(w), e = v.dotProduct(w);
    double den = a * c - b * b;
    // den is a * c times the squared sine of the angle, so scaling the limit by a * c makes the
    // test independent of the vectors' lengths.
    if (!(a > 0) || !(c > 0) || std::fabs(den) <= 1e-12 * a * c) return false;  // parallel
    double s = (b * e - c * d) / den, t = (a * e - b * d) / den;
    KvGePoint3d onFirst = p + u * s, onSecond = q + v * t;
    if (!onFirst.isEqualTo(onSecond)) return false;  // skew
    hit = onFirst;
    return true;
}

}  // namespace

bool isModelSpace() {
    int16_t tilemode = 0;
    return readShort(L"TILEMODE", tilemode) && tilemode == 1;
}

bool isPaperSpaceActive() {
    int16_t tilemode = 0, cvport = 0;
    // A layout with a model viewport active, such as "TILEMODE" 0 and "CVPORT" 2, answers false
    // here and in isModelSpace.
    return readShort(L"TILEMODE", tilemode) && tilemode != 1 && readShort(L"CVPORT", cvport) && cvport == 1;
}

void currentLayoutId(KvDbObjectId& layoutId) {
    // Cleared first, so a block that cannot be opened yields the null id and not the caller's old
    // one.
    layoutId = KvDbObjectId();
    KvDbObjectPointer<KvDbBlockTableRecord> block(KvDbLayoutManager::get()->getActiveLayoutBTRId(), KvDb::kForRead);
    if (block) layoutId = block->layoutId();
}

KvViewport* currentViewport() {
    KvHostGlobals* g = hostGlobals();
    return g ? g->currentViewport() : nullptr;
}

KvDbObjectId viewportIdOf(const KvViewport* viewport) {
    if (!viewport) return KvDbObjectId();
    KvDbObjectId id = viewport->vpRecId();
    return id.isNull() ? viewport->vportEntityId() : id;
}

KvViewport* findViewport(const KvDbObjectId& id) {
    // Without this test, a viewport whose record and entity ids are both null would match the null
    // id.
    if (id.isNull()) return nullptr;
    KvArray<KvViewport*> all;
    getAllViewports(all);
    for (KvViewport* vp : all)
        if (viewportIdOf(vp) == id) return vp;
    return nullptr;
}

void visibleViewports(KvArray<KvDbObjectId>& ids) {
    KvArray<KvViewport*> visible;
    getVisViewport(visible);
    // Appends to ids without clearing it, so a reused array keeps its earlier entries.
    for (KvViewport* vp : visible) ids.push_back(viewportIdOf(vp));
}

void viewportWindowRect(const KvViewport* viewport, int& left, int& top, int& right, int& bottom) {
    if (!viewport) return;
    const int h = viewport->windowClientHeight();
    const KvPixelCorner first = viewport->firstCorner(), second = viewport->secondCorner();
    left = first.x;
    right = second.x;
    // Flips y from upward to downward: in a window 600 high, y 500 becomes 100.
    top = h - first.y;
    bottom = h - second.y;
}

void viewRegionOnGeoPlane(KvViewport* viewport, const KvDbGeoData* geoData, KvArray<KvGePoint3d>& region) {
    region.clear();
    if (!viewport) return;
    // The zero points are what remains when a ray misses or geoData is null, as the intersection
    // then writes nothing.
    region.assign(4, KvGePoint3d());
    const double h = viewport->viewHeight(), r = viewport->aspectRatio();
    const KvGePoint2d c = viewport->viewCenter();
    // Half the width: a view 10 high with ratio 2 reaches 10 to either side of the centre and 5 up
    // and down.
    const double w = r * h / 2;
    const KvGePoint3d corners[4] = {{c.x - w, c.y - h / 2, 0}, {c.x + w, c.y - h / 2, 0}, {c.x + w, c.y + h / 2, 0},
                                    {c.x - w, c.y + h / 2, 0}};
    for (int i = 0; i < 4; ++i)
        intersectViewRaysWithGeoPlane(geoData, viewport->viewPlaneToWorld(corners[i]), viewport, region[i]);
}

void intersectViewRaysWithGeoPlane(const KvDbGeoData* geoData, const KvGePoint3d& point, KvViewport* viewport,
                                   KvGePoint3d& out) {
    if (!geoData || !viewport) return;
    // The host's view direction points at the viewer; the ray looks into the scene. A parallel
    // view sees along the whole line; a perspective one what lies in front of its camera, also
    // between the camera and the view plane.
    KvGeVector3d direction = -viewport->viewDirection();
    // No lower limit: in a parallel view the plane may lie on either side of the point.
    double minT = -HUGE_VAL;
    // The tag test also guards the next line: it is true only when the viewport has a current 3-D
    // view, so the pointer used there is not null.
    if (viewport->isPerspective() && viewportShows3dDrawing(viewport)) {
        KvGePoint3d camera = kvgsGetCurrent3dKvGsView(viewport->number())->position();
        direction = point - camera;
        // The camera sits at minus this length along the ray. With the camera 10 away, a plane at
        // t = -4 is still seen and one at t = -12 is behind it.
        minT = -direction.length();
    }
    KvGePoint3d hit;
    if (rayMeetsPlane(point, direction, minT, geoData->designPoint(), geoData->upDirection(), hit)) out = hit;
}

bool viewportVisibleRegion(KvViewport* viewport, const KvGePoint3d& first, const KvGePoint3d& opposite,
                           KvArray<KvGePoint3d>& region) {
    if (!viewport) return false;
    const int n = viewport->number();
    KvGePoint2d a, b;
    // The picks become pixels so that the rectangle can be squared to the screen, which need not
    // line up with the world axes.
    if (!kvedCoordFromWorldToPixel(n, first, a) || !kvedCoordFromWorldToPixel(n, opposite, b)) return false;
    const double left = std::min(a.x, b.x), right = std::max(a.x, b.x);
    const double top = std::min(a.y, b.y), bottom = std::max(a.y, b.y);
    // Written as negated comparisons so that a NaN is refused as well. Past this point the picks
    // differ in both x and y, which the strict comparisons further down rely on.
    if (!(right - left > 1e-9) || !(bottom - top > 1e-9)) return false;
    KvGePoint3d lowerLeft, lowerRight, upperLeft;
    if (!kvedCoordFromPixelToWorld(n, KvGePoint2d(left, bottom), lowerLeft) ||
        !kvedCoordFromPixelToWorld(n, KvGePoint2d(right, bottom), lowerRight) ||
        !kvedCoordFromPixelToWorld(n, KvGePoint2d(left, top), upperLeft))
        return false;
    // Only the directions of these vectors matter below; the corners are found by running lines
    // along them through the picked points.
    const KvGeVector3d u = lowerRight - lowerLeft;  // the screen's horizontal
    const KvGeVector3d v = upperLeft - lowerLeft;   // and vertical directions
    // The corner below or above the first point and beside the other, and the other way round.
    KvGePoint3d firstColumn, otherColumn;
    // firstColumn shares the first point's column and the other's row; otherColumn is the reverse.
    // Picks at different depths give skew lines, and the call then fails with region untouched.
    if (!linesMeet(first, v, opposite, u, firstColumn) || !linesMeet(opposite, v, first, u, otherColumn)) return false;
    // Screen places: lower left, lower right, upper right, upper left.
    const bool firstLeft = a.x < b.x, firstBottom = a.y > b.y;
    // For picks at pixels (100, 300) and (400, 50), first is lower left and goes to 0, opposite to
    // 2, firstColumn to 3 and otherColumn to 1.
    auto place = [](bool isLeft, bool isBottom) { return isBottom ? (isLeft ? 0 : 1) : (isLeft ? 3 : 2); };
    region.assign(4, KvGePoint3d());
    region[place(firstLeft, firstBottom)] = first;
    region[place(!firstLeft, !firstBottom)] = opposite;
    region[place(firstLeft, !firstBottom)] = firstColumn;
    region[place(!firstLeft, firstBottom)] = otherColumn;
    return true;
}

bool is3dDrawingView(KvGsViewTagCache& cache, const KvGsView* view) {
    // Interned once and kept for the life of the process, so repeated checks need no new lookup of
    // the name.
    static const KvUniqueString* const tag = KvUniqueString::Intern(L"3D Drawing");
    cache.view = view;
    cache.is3dDrawing = view && view->hasTag(tag);
    return cache.is3dDrawing;
}

bool viewportShows3dDrawing(KvViewport* viewport) {
    if (!viewport) return false;
    KvGsView* view = kvgsGetCurrent3dKvGsView(viewport->number());
    KvGsViewTagCache& cache = viewport->viewTagCache();
    // A null view is not answered from the cache; it goes on to is3dDrawingView, which records
    // null and false and so drops the old entry.
    if (view && cache.view == view) return cache.is3dDrawing;
    return is3dDrawingView(cache, view);
}

ViewportSwitcher::ViewportSwitcher(const KvDbObjectId& id) {
    if (id.isNull() || id.database() != kvdbWorkingDatabase()) return;
    KvViewport* target = findViewport(id);
    if (!target) return;
    KvViewport* previous = currentViewport();
    if (target == previous) {
        // m_previous stays null, so the destructor has nothing to undo.
        m_reached = true;
        return;
    }
    KvHostGlobals* g = hostGlobals();
    if (!g || !g->setCurrentViewport(target)) return;
    // Recorded only after the switch succeeded, so a failed one is not followed by a restore.
    m_previous = previous;
    m_reached = true;
}

ViewportSwitcher::~ViewportSwitcher() {
    // Skips the call when something else has already made the previous viewport current again.
    if (!m_previous || currentViewport() == m_previous) return;
    if (KvHostGlobals* g = hostGlobals()) g->setCurrentViewport(m_previous);
}

void setGeoMapMode(int16_t value, const KvDbObjectId& id) {
    // The variable acts on the current viewport, so the switcher must live until setValue has
    // returned.
    ViewportSwitcher switcher(id);
    if (!switcher.reached()) return;
    KvRxVariable* var = KvRxVariablesDictionary::get()->getVariable(L"GEOMAPMODE");
    if (!var) return;
    var->setValue(KvResBuf::ofShort(value), kvrxMainModuleHandle());
}

int getGeoMapMode(const KvDbObjectId& id) {
    ViewportSwitcher switcher(id);
    // 0 also stands for a failed read, so callers cannot tell it from a mode of 0.
    if (!switcher.reached()) return 0;
    KvResBuf v;
    if (kvedGetVar(L"GEOMAPMODE", &v) != RTNORM) return 0;
    return v.rint;
}

void zoomExtentsWithGeoMarker(KvViewport* viewport) {
    if (!viewport) return;
    KvDbObjectPointer<KvDbGeoData> geoData;
    if (!openCurrentGeoData(geoData)) return;
    KvDbDatabase* db = geoData->database();
    {
        // Only an empty drawing is zoomed.
        KvDbObjectPointer<KvDbBlockTableRecord> modelSpace(db->modelSpaceId(), KvDb::kForRead);
        if (!modelSpace) return;
        // Erased entities keep their ids in the block, so they are passed over and do not count as
        // content.
        for (const KvDbObjectId& id : modelSpace->entityIds())
            if (id.isValid() && !id.isErased()) return;
    }
    const double scale = geoData->horizontalUnitScale();
    // No metres per unit: there is no 5 km to show.
    if (!std::isfinite(scale) || scale == 0) return;
    // The scale is in metres per unit: 1 gives 5000 units and 0.001 gives 5,000,000. The box
    // reaches this far each way, so it is 10 km wide.
    const double h = 5000 / scale;
    const KvGePoint3d p = geoData->designPoint();
    // A negative scale makes h negative and swaps the two sums; min and max keep lo below hi.
    const KvGePoint3d lo(std::min(p.x - h, p.x + h), std::min(p.y - h, p.y + h), p.z);
    const KvGePoint3d hi(std::max(p.x - h, p.x + h), std::max(p.y - h, p.y + h), p.z);
    // The database pointer, scale and point were all taken while the object was open; nothing
    // below needs it.
    geoData.close();

    KvGeoTemporaryView temporary(viewport);
    createTemporaryView(temporary);
    if (!temporary.view) return;
    if (!temporary.view->isPerspective()) {
        temporary.view->zoomExtents(lo, hi);
    } else {
        // A perspective view is zoomed by the host's view tools.
        if (!kvrxServiceIsRegistered(L"KvCoreVmTools")) kvrxLoadModule(L"KvVMTools.kcm", false, true);
        if (kvrxServiceIsRegistered(L"KvCoreVmTools")) {
            auto* linker = static_cast<KvRxDynamicLinker*>(kvrxSysRegistry()->at(L"DynamicLinker"));
            auto zoom = linker ? reinterpret_cast<KvDoZoomExtentsOnViewFn>(
                                     linker->getSymbolAddress(L"KvCoreVmTools", "doZoomExtentsOnView"))
                               : nullptr;
            // Without the service or the symbol the view keeps its parameters, and those are
            // applied unchanged.
            if (zoom) zoom(temporary.view, lo, hi);
        }
    }
    // The zoom so far touched only the temporary view; this hands its result to the viewport and
    // so must precede the release.
    kvgsSetViewParameters(viewport->number(), temporary.view, true, false, true);
    releaseTemporaryView(temporary);
}

KvGeoTemporaryView::~KvGeoTemporaryView() { releaseTemporaryView(*this); }

// Overwrites the fields without releasing what they held, so it expects a fresh or released
// object.
void createTemporaryView(KvGeoTemporaryView& temporary) {
    KvViewport* viewport = temporary.viewport;
    if (!viewport) return;
    const int16_t number = viewport->number();
    if (KvGsView* current = kvgsGetCurrent3dKvGsView(number)) {
        // device and kernel stay null, which tells the release that the view is a plain clone.
        temporary.view = current->clone(true, false);
        return;
    }
    KvGsGraphicsKernel* kernel = KvGsManager::acquireGraphicsKernel(KvGsKernelDescriptor::k3DDrawing);
    if (!kernel) return;
    KvGsDevice* device = kernel->createOffScreenDevice();
    if (!device) {
        KvGsManager::releaseGraphicsKernel(kernel);
        return;
    }
    int left = 0, top = 0, right = 0, bottom = 0;
    viewportWindowRect(viewport, left, top, right, bottom);
    const int width = right - left, height = bottom - top;
    device->onSize(width, height);
    KvGsClientViewInfo info;
    info.viewportNumber = number;
    info.viewportObjectId = viewport->vportEntityId();
    KvGsView* view = kernel->createView(&info);
    if (view) {
        view->setViewport(KvGePoint2d(0, 0), KvGePoint2d(width, height));
        device->add(view);
        kvgsGetViewParameters(number, view);
    }
    // Stored even when the view is null, so that the release still frees the device and the
    // kernel.
    temporary.kernel = kernel;
    temporary.device = device;
    temporary.view = view;
}

void releaseTemporaryView(KvGeoTemporaryView& temporary) {
    // Teardown runs against the order of creation: the view leaves its device before it is
    // deleted, then the device goes, and the kernel last.
    if (temporary.kernel) {
        if (temporary.view) {
            if (temporary.device) temporary.device->erase(temporary.view);
            temporary.kernel->deleteView(temporary.view);
        }
        if (temporary.device) kvgsGetGsManager()->destroyDevice(temporary.device);
        KvGsManager::releaseGraphicsKernel(temporary.kernel);
    } else {
        delete temporary.view;
    }
    // Nulled so that the destructor's second call, after an explicit release, does nothing.
    temporary.view = nullptr;
    temporary.device = nullptr;
    temporary.kernel = nullptr;
}
