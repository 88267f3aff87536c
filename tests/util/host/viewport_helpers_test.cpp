// The module's viewport helpers over the host's viewports: spaces and layouts, finding
// viewports by record and entity ids, the region a view shows on the ground, the region
// between two picked corners, "GEOMAPMODE" through the switcher, temporary views and the zoom
// of an empty drawing to its location.

#include "util/host/viewport_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>
#include <functional>
#include <string>

#include "draxel/db_line.h"
#include "draxel/editor.h"
#include "draxel/layout.h"
#include "draxel/sysvars.h"
#include "draxel_testing/graphics.h"
#include "draxel_testing/host_testing.h"
#include "support/geo_data_fixture.h"

using draxel_testing::HostSession;
using mappix_test::addGeoData;
using mappix_test::GeoDataSpec;

namespace {

// Exercises the viewport helpers on a simulated host whose model viewport 2 starts as an 800 by
// 600 window. The tests arrange layouts, splits, views and geographic data through the host's test
// controls, call a helper and compare its answer with coordinates worked out separately or with
// the host's own state. Output arguments are often preset to odd values, which shows whether a
// refused call left them alone. Current document, layout and viewport are shared state, so the
// order of switches within a test matters.
KvViewport* vp(int n) { return draxel_testing::viewport(n); }

// Compares by coordinate so that a failure names the axis that is off. A tolerance of 0 demands
// exact equality, which the tests use to prove that a point was not written.
void expectNear(const KvGePoint3d& got, const KvGePoint3d& want, double tol, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
    EXPECT_NEAR(got.z, want.z, tol) << what;
}

// Uses EXPECT rather than ASSERT because gtest's fatal assertions cannot be used in a function
// that returns a value. Pixel y grows downwards, so the smaller y is the upper one.
KvGePoint2d pixel(int n, const KvGePoint3d& w) {
    KvGePoint2d p;
    EXPECT_TRUE(kvedCoordFromWorldToPixel(n, w, p));
    return p;
}

// The geographic data of the current drawing, open for read for the test's use.
struct GeoData {
    // The object stays open for read as long as this struct lives. Declare it after the
    // HostSession, so that it is closed before the session ends.
    explicit GeoData(const GeoDataSpec& spec) : id(addGeoData(spec)) { object.open(id, KvDb::kForRead); }
    KvDbObjectId id;
    KvDbObjectPointer<KvDbGeoData> object;
};

// Counts the editor's view changes while it is in scope. It registers its own address and takes it
// back in the destructor, so it has to be destroyed while the editor still exists, that is,
// declared after the HostSession.
struct ViewCounter : KvEditorReactor {
    int changes = 0;
    ViewCounter() { KvEditor::get()->addReactor(this); }
    ~ViewCounter() override { KvEditor::get()->removeReactor(this); }
    void viewChanged() override { ++changes; }
};

}  // namespace

TEST(ViewportHelpers, TellTheSpaceAndTheLayoutShownNow) {
    HostSession host;
    EXPECT_TRUE(isModelSpace());
    EXPECT_FALSE(isPaperSpaceActive());
    KvDbObjectId layout;
    currentLayoutId(layout);
    EXPECT_EQ(layout, KvDbLayoutManager::get()->findLayoutNamed(L"Model"));
    ASSERT_TRUE(draxel_testing::switchLayout(L"Layout2"));
    EXPECT_FALSE(isModelSpace());
    EXPECT_TRUE(isPaperSpaceActive());
    currentLayoutId(layout);
    EXPECT_EQ(layout, KvDbLayoutManager::get()->findLayoutNamed(L"Layout2"));
    ASSERT_TRUE(draxel_testing::activateViewport(2));
    EXPECT_FALSE(isPaperSpaceActive()) << "a viewport of the layout is active, not paper space itself";
    currentLayoutId(layout);
    EXPECT_EQ(layout, KvDbLayoutManager::get()->findLayoutNamed(L"Layout2"));
    // The variable still holds the id of Layout2 here, so the null id below shows that
    // currentLayoutId clears its output when no document is open.
    draxel_testing::closeDocument(kvCurDoc());
    currentLayoutId(layout);
    EXPECT_TRUE(layout.isNull());
    EXPECT_EQ(currentViewport(), nullptr);
}

TEST(ViewportHelpers, FindViewportsByRecordOrEntityId) {
    HostSession host;
    KvViewport* model = vp(2);
    EXPECT_EQ(currentViewport(), model);
    // In model space a viewport is known by its record id; in a layout, further down, the same
    // helpers use the entity id.
    EXPECT_EQ(viewportIdOf(model), model->vpRecId());
    EXPECT_EQ(findViewport(model->vpRecId()), model);
    EXPECT_EQ(findViewport(KvDbObjectId()), nullptr);
    // A valid id of an object that is not a viewport must be answered like the null id, with no
    // viewport.
    EXPECT_EQ(findViewport(kvdbWorkingDatabase()->modelSpaceId()), nullptr);
    ASSERT_EQ(draxel_testing::splitViewport(2, true), 3);
    KvArray<KvDbObjectId> ids;
    visibleViewports(ids);
    EXPECT_EQ(ids, (KvArray<KvDbObjectId>{model->vpRecId(), vp(3)->vpRecId()}));
    int l = -1, t = -1, r = -1, b = -1;
    viewportWindowRect(vp(3), l, t, r, b);
    // The order is left, top, right, bottom. The split halves the 800 pixel width, so the new
    // viewport 3 covers x from 400 to 800 at full height.
    EXPECT_EQ(std::vector<int>({l, t, r, b}), std::vector<int>({400, 0, 800, 600}));
    viewportWindowRect(nullptr, l, t, r, b);
    EXPECT_EQ(l, 400) << "nothing written without a viewport";

    // In a layout, viewports are found by their entity ids, paper space's own one too.
    KvDbObjectId modelId = model->vpRecId();
    ASSERT_TRUE(draxel_testing::switchLayout(L"Layout1"));
    KvViewport* paper = vp(1);
    KvViewport* entity = vp(2);
    EXPECT_EQ(findViewport(paper->vportEntityId()), paper);
    EXPECT_EQ(findViewport(entity->vportEntityId()), entity);
    EXPECT_EQ(findViewport(modelId), nullptr) << "model space's viewports are not shown";
    // Emptied first, so the comparison does not depend on whether the helper appends or replaces.
    ids.clear();
    visibleViewports(ids);
    EXPECT_EQ(ids, (KvArray<KvDbObjectId>{paper->vportEntityId(), entity->vportEntityId()}));
    viewportWindowRect(entity, l, t, r, b);
    EXPECT_EQ(std::vector<int>({l, t, r, b}), std::vector<int>({80, 72, 720, 528}));
}

TEST(ViewportHelpers, ViewRegionOnGeoPlaneFollowsEveryKindOfView) {
    // Expected corners worked out by hand (parallel) and from the camera (perspective).
    const double s2 = std::sqrt(2.0);
    // Follows the ray from the camera through p until it reaches groundZ. For the lower corners
    // the camera is at z 84.85 and p at z -21.21, so k = -84.85 / -106.07 = 0.8 and x goes from
    // -40 to -32. For the upper corners k is 1.33, so the far edge of the region is wider. p must
    // not be at the camera's own height, or the divisor is zero.
    auto fromCamera = [](const KvGePoint3d& camera, const KvGePoint3d& p, double groundZ) {
        double k = (groundZ - camera.z) / (p.z - camera.z);
        return camera + (p - camera) * k;
    };
    struct Case {
        const char* name;
        KvViewData view;
        double groundZ;
        draxel_testing::GraphicsKind graphics;
        std::function<std::array<KvGePoint3d, 4>()> expected;
    };
    KvViewData top;
    top.target = KvGePoint3d(100, 200, 0);
    // The window is 4 to 3, so a height of 60 shows a width of 80. Around the target (100, 200)
    // that gives x from 60 to 140 and y from 170 to 230.
    top.height = 60;
    KvViewData twisted = top;
    twisted.twist = M_PI / 2;
    KvViewData oblique;
    // Looks down at 45 degrees from the -Y side. The screen's x stays along world X and its up
    // direction is (0, 1, 1) / sqrt(2).
    oblique.direction = KvGeVector3d(0, -1, 1);
    oblique.height = 60;
    KvViewData persp = oblique;
    persp.perspective = true;
    persp.lensLength = 48;  // camera 120 from the target
    const KvGePoint3d camera(0, -120 / s2, 120 / s2);
    // The corners of the view plane through the target: 40 to either side, and 30 along the tilted
    // up direction, which adds 30 / sqrt(2) to both y and z.
    const KvGePoint3d vpCorners[4] = {{-40, -30 / s2, -30 / s2}, {40, -30 / s2, -30 / s2}, {40, 30 / s2, 30 / s2},
                                      {-40, 30 / s2, 30 / s2}};
    // Half the depth of ground that the tilted parallel view covers. A corner at y and z of -21.21
    // slides along the view direction up to z 0 and lands at y -42.43, which is 60 / sqrt(2).
    const double d = 60 / s2;
    const Case cases[] = {
        {"top", top, 0, draxel_testing::GraphicsKind::k3DDrawing,
         [] { return std::array<KvGePoint3d, 4>{{{60, 170, 0}, {140, 170, 0}, {140, 230, 0}, {60, 230, 0}}}; }},
        // The ground above the view plane is still what a parallel view shows.
        {"top, ground above the target", top, 5, draxel_testing::GraphicsKind::k3DDrawing,
         [] { return std::array<KvGePoint3d, 4>{{{60, 170, 5}, {140, 170, 5}, {140, 230, 5}, {60, 230, 5}}}; }},
        // Turned a quarter counter-clockwise: the screen's x runs along world -Y.
        {"twisted", twisted, 0, draxel_testing::GraphicsKind::k3DDrawing,
         [] { return std::array<KvGePoint3d, 4>{{{70, 240, 0}, {70, 160, 0}, {130, 160, 0}, {130, 240, 0}}}; }},
        {"oblique", oblique, 0, draxel_testing::GraphicsKind::k3DDrawing,
         [d] { return std::array<KvGePoint3d, 4>{{{-40, -d, 0}, {40, -d, 0}, {40, d, 0}, {-40, d, 0}}}; }},
        {"perspective 3D Drawing", persp, 0, draxel_testing::GraphicsKind::k3DDrawing,
         [&] {
             std::array<KvGePoint3d, 4> out;
             // The corners run lower left, lower right, upper right, upper left, the same order in
             // which the helper returns them.
             for (int i = 0; i < 4; ++i) out[i] = fromCamera(camera, vpCorners[i], 0);
             return out;
         }},
        // Without the tag the rays run along the view direction.
        {"perspective, 2-D graphics", persp, 0, draxel_testing::GraphicsKind::k2D,
         [d] { return std::array<KvGePoint3d, 4>{{{-40, -d, 0}, {40, -d, 0}, {40, d, 0}, {-40, d, 0}}}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new session for each case, so that no view, graphics kind or geographic data carries
        // over from the one before.
        HostSession host;
        GeoDataSpec spec;
        // Only the z of the design point is meant to matter, as the height of the ground. Its x
        // and y lie away from the view's centre, so a region that wrongly followed them would miss
        // the expected corners.
        spec.designPoint = KvGePoint3d(7, 9, c.groundZ);
        GeoData geo(spec);
        ASSERT_TRUE(geo.object);
        draxel_testing::setGraphicsKind(2, c.graphics);
        ASSERT_TRUE(draxel_testing::setView(2, c.view));
        // The stale point must be gone afterwards: a size of 4 and not 5 shows that the helper
        // replaces what the array held.
        KvArray<KvGePoint3d> region{{1, 2, 3}};
        viewRegionOnGeoPlane(vp(2), geo.object.object(), region);
        ASSERT_EQ(region.size(), 4u);
        std::array<KvGePoint3d, 4> want = c.expected();
        for (int i = 0; i < 4; ++i) expectNear(region[i], want[i], 1e-9, "corner " + std::to_string(i));
        if (c.view.perspective) {
            EXPECT_EQ(vp(2)->viewTagCache().view, kvgsGetCurrent3dKvGsView(2)) << "the answer is kept for this view";
        }
        // Without a viewport the region comes back empty rather than keeping the four corners of
        // the call before.
        viewRegionOnGeoPlane(nullptr, geo.object.object(), region);
        EXPECT_TRUE(region.empty());
    }
}

TEST(ViewportHelpers, RaysThatMissTheGroundLeaveTheirPoint) {
    HostSession host;
    GeoDataSpec spec;
    spec.designPoint = KvGePoint3d(0, 0, 0);
    GeoData geo(spec);
    KvViewData side;
    // The rays run level at z 10 and the ground is at z 0, so they never meet.
    side.direction = KvGeVector3d(0, -1, 0);  // looking along the ground
    ASSERT_TRUE(draxel_testing::setView(2, side));
    KvGePoint3d out(1, 2, 3);
    // The same point is passed through the calls below, so it has to keep its preset value through
    // both misses before the last call writes it.
    intersectViewRaysWithGeoPlane(geo.object.object(), KvGePoint3d(0, 0, 10), vp(2), out);
    expectNear(out, {1, 2, 3}, 0, "parallel to the ground");
    // Perspective: a ray that leaves the camera upwards misses; what lies behind the camera is
    // not seen.
    KvViewData up;
    up.direction = KvGeVector3d(0, -1, 0.2);
    up.perspective = true;
    ASSERT_TRUE(draxel_testing::setView(2, up));
    KvGePoint3d camera = vp(2)->cameraPosition();
    // This ray rises 5 for every 10 forwards. Extended backwards, its line does cross the ground
    // behind the camera, so a plain line and plane intersection would return a point here; the
    // helper has to reject it.
    intersectViewRaysWithGeoPlane(geo.object.object(), camera + KvGeVector3d(0, 10, 5), vp(2), out);
    expectNear(out, {1, 2, 3}, 0, "rising from the camera");
    // This one drops 1 for every 10 forwards, so it meets the ground ahead, at a y that is ten
    // times the camera's height beyond the camera.
    intersectViewRaysWithGeoPlane(geo.object.object(), camera + KvGeVector3d(0, 10, -1), vp(2), out);
    EXPECT_NEAR(out.z, 0, 1e-9);
    EXPECT_GT(out.y, camera.y) << "in front of the camera";
}

TEST(ViewportHelpers, VisibleRegionIsTheScreenRectangleOfTwoCorners) {
    HostSession host;
    KvViewData top;
    top.target = KvGePoint3d(100, 200, 0);
    top.height = 100;
    ASSERT_TRUE(draxel_testing::setView(2, top));
    // Opposite corners of a 60 by 40 rectangle in an untwisted top view, where screen and world
    // axes agree and the two missing corners can be read off directly.
    const KvGePoint3d upperLeft(70, 220, 0), lowerRight(130, 180, 0);
    KvArray<KvGePoint3d> region;
    ASSERT_TRUE(viewportVisibleRegion(vp(2), upperLeft, lowerRight, region));
    ASSERT_EQ(region.size(), 4u);
    EXPECT_EQ(region[3], upperLeft) << "the first pick at its own place: upper left is fourth";
    EXPECT_EQ(region[1], lowerRight);
    expectNear(region[0], {70, 180, 0}, 1e-9, "lower left");
    expectNear(region[2], {130, 220, 0}, 1e-9, "upper right");
    // The same picks in the opposite order. The ring still starts at the lower left, so a corner's
    // index follows from its place on the screen and not from the order of picking.
    ASSERT_TRUE(viewportVisibleRegion(vp(2), {130, 180, 0}, {70, 220, 0}, region));
    EXPECT_EQ(region[1], KvGePoint3d(130, 180, 0));
    EXPECT_EQ(region[3], KvGePoint3d(70, 220, 0));

    // A twisted view: the corners form the screen rectangle's image, pixel for pixel.
    top.twist = 0.5;
    ASSERT_TRUE(draxel_testing::setView(2, top));
    // In the twisted view a rectangle along the screen's axes is not one along the world's axes,
    // so the result is projected back to pixels and compared there.
    const KvGePoint3d a(80, 190, 0), b(125, 230, 0);
    ASSERT_TRUE(viewportVisibleRegion(vp(2), a, b, region));
    KvGePoint2d pa = pixel(2, a), pb = pixel(2, b);
    // Pixel y grows downwards, which is why the top edge is the smaller of the two values.
    const double left = std::min(pa.x, pb.x), right = std::max(pa.x, pb.x), topY = std::min(pa.y, pb.y),
                 bottom = std::max(pa.y, pb.y);
    // The expected ring in pixels, in the same order as before: lower left, lower right, upper
    // right, upper left.
    const KvGePoint2d want[4] = {{left, bottom}, {right, bottom}, {right, topY}, {left, topY}};
    for (int i = 0; i < 4; ++i) {
        KvGePoint2d got = pixel(2, region[i]);
        EXPECT_NEAR(got.x, want[i].x, 1e-6) << i;
        EXPECT_NEAR(got.y, want[i].y, 1e-6) << i;
    }

    // Refusals: on one screen row, no viewport, a corner that cannot be formed.
    top.twist = 0;
    ASSERT_TRUE(draxel_testing::setView(2, top));
    // A marker value that must survive the refusals below, since a refused call may not leave a
    // half-built region behind.
    region = {{9, 9, 9}};
    // Both picks have y 200, so in this untwisted view they share a screen row and the rectangle
    // would have no height.
    EXPECT_FALSE(viewportVisibleRegion(vp(2), {70, 200, 0}, {130, 200, 0}, region));
    EXPECT_FALSE(viewportVisibleRegion(nullptr, upperLeft, lowerRight, region));
    KvViewData oblique;
    oblique.direction = KvGeVector3d(1, -1, 1);
    ASSERT_TRUE(draxel_testing::setView(2, oblique));
    // Picks at different heights: the lines along the screen's axes pass each other by.
    EXPECT_FALSE(viewportVisibleRegion(vp(2), {0, 0, 0}, {10, 5, 3}, region));
    EXPECT_EQ(region, (KvArray<KvGePoint3d>{{9, 9, 9}})) << "left as it was, no (0, 0, 0) corner";
}

TEST(ViewportHelpers, GeoMapModeGoesToTheViewportOfItsIdOnly) {
    HostSession host;
    ASSERT_EQ(draxel_testing::splitViewport(2, true), 3);
    KvViewport* a = vp(2);
    KvViewport* b = vp(3);
    const KvDbObjectId idA = viewportIdOf(a), idB = viewportIdOf(b);
    // The target is viewport 3 while viewport 2 is current, so the value must follow the id and
    // not the current viewport.
    setGeoMapMode(1, idB);
    EXPECT_EQ(b->geoMapMode(), 1);
    EXPECT_EQ(a->geoMapMode(), 0);
    EXPECT_EQ(currentViewport(), a) << "the switcher gave the current viewport back";
    EXPECT_EQ(getGeoMapMode(idB), 1);
    setGeoMapMode(2, idA);
    EXPECT_EQ(getGeoMapMode(idA), 2);
    // A negative value shows that the mode keeps its sign on the way through the system variable.
    setGeoMapMode(-1, idB);
    EXPECT_EQ(getGeoMapMode(idB), -1) << "widened with its sign";
    {
        // The switch lasts as long as this object: its destructor makes the earlier viewport
        // current again, which is checked right after the block.
        ViewportSwitcher switcher(idB);
        EXPECT_TRUE(switcher.reached());
        EXPECT_EQ(currentViewport(), b);
        KvResBuf cvport;
        kvedGetVar(L"CVPORT", &cvport);
        // currentViewport() already answers viewport 3 here while CVPORT still reads 2, so the two
        // can differ while a switcher is alive.
        EXPECT_EQ(cvport.rint, 2) << "made current, not activated";
    }
    EXPECT_EQ(currentViewport(), a);

    // Ids the switcher cannot reach: nothing is set, and they read 0, whatever is current.
    KvApDocument* first = kvCurDoc();
    // The new document becomes the current one, which is why vp(2) on the next line belongs to it
    // and the first has to be activated again.
    KvApDocument* second = draxel_testing::newDocument(L"Drawing2.dwg");
    const KvDbObjectId otherDrawing = viewportIdOf(vp(2));
    ASSERT_EQ(kvDocManagerPtr()->activateDocument(first), Drxl::eOk);
    // Three ways to be out of reach: a null id, a viewport of another drawing, and an object of
    // this drawing that is not a viewport.
    const KvDbObjectId unreachable[] = {KvDbObjectId(), otherDrawing, kvdbWorkingDatabase()->modelSpaceId()};
    for (const KvDbObjectId& id : unreachable) {
        ViewportSwitcher switcher(id);
        EXPECT_FALSE(switcher.reached());
        setGeoMapMode(3, id);
        // The current viewport has mode 2 at this point, so reading 0 shows that the helper does
        // not fall back to it when the switch fails.
        EXPECT_EQ(getGeoMapMode(id), 0);
    }
    EXPECT_EQ(a->geoMapMode(), 2);
    EXPECT_EQ(b->geoMapMode(), -1);
    ASSERT_EQ(kvDocManagerPtr()->activateDocument(second), Drxl::eOk);
    // With its own drawing active the id can be reached. Its mode is still 0, so the earlier
    // attempt to set 3 from the other drawing did not take effect later.
    EXPECT_EQ(getGeoMapMode(otherDrawing), 0);
    ASSERT_EQ(kvDocManagerPtr()->activateDocument(first), Drxl::eOk);

    // A layout's viewports by their entity ids.
    ASSERT_TRUE(draxel_testing::switchLayout(L"Layout1"));
    const KvDbObjectId entity = viewportIdOf(vp(2));
    setGeoMapMode(3, entity);
    EXPECT_EQ(vp(2)->geoMapMode(), 3);
    // Paper space's own viewport was current before the call and is so again afterwards.
    EXPECT_EQ(currentViewport(), vp(1));
}

TEST(ViewportHelpers, TemporaryViewsAreClonesOrOffScreenViewsAndAreReleased) {
    HostSession host;
    int kernels, devices, views;
    draxel_testing::graphicsObjectCounts(kernels, devices, views);
    // Takes the three counts as one tuple, so a single comparison with the baseline catches a
    // leaked kernel, device or view.
    auto counts = [] {
        int k, d, v;
        draxel_testing::graphicsObjectCounts(k, d, v);
        return std::make_tuple(k, d, v);
    };
    {
        KvGeoTemporaryView tv(vp(2));
        createTemporaryView(tv);
        ASSERT_NE(tv.view, nullptr);
        EXPECT_NE(tv.view, kvgsGetCurrent3dKvGsView(2)) << "a clone";
        // A clone of the current 3-D view needs no device or kernel of its own, so both stay null
        // and there is just the view to release.
        EXPECT_EQ(tv.device, nullptr);
        EXPECT_EQ(tv.kernel, nullptr);
        EXPECT_EQ(tv.view->position(), kvgsGetCurrent3dKvGsView(2)->position());
        // Released by hand here and again by the destructor at the end of the block. The counts
        // compared below must still match, so a second release has to do nothing.
        releaseTemporaryView(tv);
        EXPECT_EQ(tv.view, nullptr);
    }
    EXPECT_EQ(counts(), std::make_tuple(kernels, devices, views));

    // Without a current 3-D view: a view of an off-screen device of the 3-D drawing kernel.
    ASSERT_TRUE(draxel_testing::switchLayout(L"Layout1"));
    // Taking the 3-D graphics away from the layout's viewport forces the second way of building a
    // view.
    ASSERT_TRUE(draxel_testing::setGraphicsKind(2, draxel_testing::GraphicsKind::kNone));
    // The baseline is read again because the layout switch and the change of graphics may
    // themselves have changed the counts.
    draxel_testing::graphicsObjectCounts(kernels, devices, views);
    {
        KvGeoTemporaryView tv(vp(2));
        createTemporaryView(tv);
        ASSERT_NE(tv.view, nullptr);
        ASSERT_NE(tv.kernel, nullptr);
        ASSERT_NE(tv.device, nullptr);
        EXPECT_EQ(tv.kernel->descriptor(), KvGsKernelDescriptor::k3DDrawing);
        // The off-screen device takes the size of the layout viewport's window: 720 - 80 = 640
        // wide and 528 - 72 = 456 high.
        EXPECT_EQ(tv.device->width(), 640);
        EXPECT_EQ(tv.device->height(), 456);
        EXPECT_EQ(tv.device->numViews(), 1u);
        EXPECT_EQ(tv.view->clientViewInfo().viewportNumber, 2);
        EXPECT_EQ(tv.view->clientViewInfo().viewportObjectId, vp(2)->vportEntityId());
        KvGePoint2d lo, hi;
        tv.view->getViewport(lo, hi);
        EXPECT_EQ(hi.x, 640);
        EXPECT_NEAR(tv.view->target().x, vp(2)->viewTarget().x, 1e-12);
        // One kernel more than the baseline while the temporary view lives, so the count compared
        // after the block really tests a release.
        EXPECT_EQ(std::get<0>(counts()), kernels + 1);
    }  // the destructor releases it
    EXPECT_EQ(counts(), std::make_tuple(kernels, devices, views));
    // Without a viewport there is nothing to build from, and the view stays null.
    KvGeoTemporaryView none;
    createTemporaryView(none);
    EXPECT_EQ(none.view, nullptr);
}

TEST(ViewportHelpers, ZoomExtentsShowsAnEmptyDrawingAroundItsMarker) {
    struct Case {
        const char* name;
        // The unit code decides how large 10 km is in drawing units: 10000 for metres (6) and 1e7
        // for millimetres (4).
        int units;              // of the geographic data
        // A negative value keeps the scale that the data gets from its units. The value 0 is
        // written as given and makes the zoom refuse, as there is no size to derive from it.
        double scale;           // given outright when not negative
        bool line, erasedLine;  // what model space holds
        bool perspective;
        bool zooms;
        // A 0 means that the height is not compared, either because nothing zooms or because the
        // view is in perspective.
        double height;  // of the zoomed view
    };
    const Case cases[] = {
        {"metres", 6, -1, false, false, false, true, 10000},
        {"millimetres", 4, -1, false, false, false, true, 1e7},
        {"a line in model space", 6, -1, true, false, false, false, 0},
        {"only an erased line", 6, -1, true, true, false, true, 10000},
        {"no horizontal unit scale", 6, 0, false, false, false, false, 0},
        {"perspective, through the view tools", 6, -1, false, false, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostSession host;
        {
            KvViewData v;
            v.perspective = c.perspective;
            v.direction = c.perspective ? KvGeVector3d(0, -1, 1) : KvGeVector3d(0, 0, 1);
            draxel_testing::setView(2, v);
        }
        // Called before any geographic data exists, this must leave the default height of 100
        // alone. The same helper is called again once the data is there.
        zoomExtentsWithGeoMarker(vp(2));
        EXPECT_EQ(vp(2)->viewHeight(), 100) << "no geographic data: nothing happens";
        GeoDataSpec spec;
        spec.designPoint = KvGePoint3d(1000, 2000, 3);
        spec.horizontalUnits = c.units;
        KvDbObjectId geo = addGeoData(spec);
        if (c.scale >= 0) {
            KvDbObjectPointer<KvDbGeoData> g(geo, KvDb::kForWrite);
            ASSERT_EQ(g->setHorizontalUnitScale(c.scale), Drxl::eOk);
        }
        if (c.line) {
            KvDbObjectId line = draxel_testing::addLine({0, 0, 0}, {1, 1, 0});
            // An erased object is still stored in model space, so this case shows that the helper
            // counts live entities and not just entries.
            if (c.erasedLine) {
                KvDbObjectPointer<KvDbLine> l(line, KvDb::kForWrite);
                ASSERT_EQ(l->erase(), Drxl::eOk);
            }
        }
        // The log is cleared and the counter created only now, after the setup, so both record the
        // zoom and nothing of the preparation.
        draxel_testing::clearEvents();
        ViewCounter counter;
        zoomExtentsWithGeoMarker(vp(2));
        // A zoom must reach the editor as a single view change, and a refused one as none.
        EXPECT_EQ(counter.changes, c.zooms ? 1 : 0);
        if (!c.zooms) {
            EXPECT_EQ(vp(2)->viewHeight(), 100);
            continue;
        }
        // The marker has to land in the middle of the 800 by 600 window, at pixel (400, 300).
        KvGePoint2d centre = pixel(2, spec.designPoint);
        EXPECT_NEAR(centre.x, 400, 1e-6);
        EXPECT_NEAR(centre.y, 300, 1e-6);
        KvGsView* view = kvgsGetCurrent3dKvGsView(2);
        // Half the side of the ground square that must be visible: 5000 in metres, 5e6 in
        // millimetres. The perspective case has no height to compare and uses metres, hence the
        // fixed 5000.
        const double h = c.height > 0 ? c.height / 2 : 5000;
        for (double dx : {-h, h})
            for (double dy : {-h, h})
                EXPECT_TRUE(view->pointInView(spec.designPoint + KvGeVector3d(dx, dy, 0))) << dx << "," << dy;
        if (c.height > 0) {
            EXPECT_NEAR(vp(2)->viewHeight(), c.height, 1e-6);
        }
        auto events = draxel_testing::events();
        // A parallel view is set directly, while a perspective one goes through the view tools,
        // which leave this event behind.
        bool usedTools = std::find(events.begin(), events.end(), L"doZoomExtentsOnView") != events.end();
        EXPECT_EQ(usedTools, c.perspective);
        EXPECT_EQ(kvrxServiceIsRegistered(L"KvCoreVmTools"), c.perspective);
        EXPECT_EQ(vp(2)->isPerspective(), c.perspective);
        // The perspective path loads the tools' module. Unloading it here keeps the registration
        // check above valid for whatever case runs next.
        kvrxUnloadModule(L"KvVMTools.kcm", false);
    }
}
