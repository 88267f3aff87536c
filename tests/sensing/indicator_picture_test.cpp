// The current-location indicator as the renderer draws it: a blue dot with its error circle in
// a top view, a pin standing at the fix in a perspective view of the 3-D drawing kernel, and a
// size that follows the viewport, not the drawing.

#include <algorithm>

#include "indicator_fixture.h"

using namespace indicator_test;
using draxel_testing::GraphicsKind;

namespace {

class IndicatorPicture : public IndicatorTest {};

// The vertical pixel extent (top, bottom) of what differs from the background in the columns
// around x.
std::pair<double, double> verticalExtent(const draxel_testing::Picture& pic, double x, double halfWidth) {
    const KvCmEntityColor bg = draxel_testing::modelBackground();
    double top = pic.height, bottom = 0;
    for (int y = 0; y < pic.height; ++y)
        for (int cx = int(x - halfWidth); cx <= int(x + halfWidth); ++cx) {
            if (cx < 0 || cx >= pic.width) continue;
            const KvGiPixelBGRA32& p = pic.at(cx, y);
            if (std::abs(p.r - bg.red) + std::abs(p.g - bg.green) + std::abs(p.b - bg.blue) < 30) continue;
            top = std::min(top, double(y));
            bottom = std::max(bottom, double(y + 1));
        }
    return {top, bottom};
}

}  // namespace

TEST_F(IndicatorPicture, TopViewShowsTheDotAtTheFixInsideItsErrorCircle) {
    KvGeoCurrentLocationIndicator* indicator = showFixInTopView();
    ASSERT_NE(indicator, nullptr);
    EXPECT_TRUE(indicator->isVisible());

    const KvGePoint3d fix = drawingPointOf(kLatitude, kLongitude, kAltitude);
    EXPECT_NEAR(fix.x, 107.3, 0.2);
    EXPECT_NEAR(fix.y, 211.1, 0.2);
    const Pixel expected = pixelOf(2, fix);
    const draxel_testing::Picture pic = render(2);
    keepPicture(pic, "indicator_top_view");

    // The dot: blue, about 0.25 of 4% of the view height across (6 px) around the fix.
    const std::vector<Pixel> dot = pixelsWhere(pic, isBlue, expected, 15);
    ASSERT_GT(dot.size(), 60u);
    EXPECT_LT(dot.size(), 160u);
    const Pixel c = centroid(dot);
    EXPECT_NEAR(c.x, expected.x, 1.0);
    EXPECT_NEAR(c.y, expected.y, 1.0);
    // Its closed base faces the viewer squarely: full blue at the middle.
    const KvGiPixelBGRA32& middle = pic.at(int(expected.x), int(expected.y));
    EXPECT_EQ(middle.r, 0);
    EXPECT_NEAR(middle.g, 190, 3);
    EXPECT_NEAR(middle.b, 240, 3);
    EXPECT_TRUE(pixelsWhere(pic, isWhiteish, expected, 30).empty()) << "no pin in a view of the 2-D kernel";

    // The circle: 20 m, which is 20 drawing units, at 6 pixels a unit.
    std::vector<Pixel> ring = pixelsWhere(pic, isBlue, expected, 200);
    ring.erase(std::remove_if(ring.begin(), ring.end(),
                              [&](const Pixel& p) { return std::hypot(p.x - expected.x, p.y - expected.y) < 60; }),
               ring.end());
    ASSERT_GT(ring.size(), 300u);
    double sum = 0;
    for (const Pixel& p : ring) sum += std::hypot(p.x - expected.x, p.y - expected.y);
    EXPECT_NEAR(sum / double(ring.size()), kRadius * 6, 1.0);
}

TEST_F(IndicatorPicture, PerspectiveViewOfThe3dDrawingKernelShowsThePinStandingAtTheFix) {
    locateDrawing();
    KvViewData view = draxel_testing::viewport(2)->view();
    view.direction = KvGeVector3d(0, -std::cos(M_PI / 6), std::sin(M_PI / 6));
    ASSERT_TRUE(draxel_testing::setView(2, view));
    ASSERT_TRUE(draxel_testing::setPerspective(2, true, 50));
    showPosition();
    sendFix();
    const KvGePoint3d fix = drawingPointOf(kLatitude, kLongitude, kAltitude);
    const Pixel tip = pixelOf(2, fix);
    const draxel_testing::Picture pic = render(2);
    keepPicture(pic, "indicator_perspective_pin");
    ASSERT_NE(indicatorIn(2), nullptr);
    EXPECT_TRUE(indicatorIn(2)->is3D());

    // The white spike narrows down to the fix; the blue head sits above it on the screen.
    const std::vector<Pixel> spike = pixelsWhere(pic, isWhiteish, tip, 60);
    ASSERT_GT(spike.size(), 40u);
    double lowest = 0;
    for (const Pixel& p : spike) lowest = std::max(lowest, p.y);
    EXPECT_NEAR(lowest, tip.y, 2.0);
    const Pixel spikeCentre = centroid(spike);
    EXPECT_NEAR(spikeCentre.x, tip.x, 1.5);
    const std::vector<Pixel> head = pixelsWhere(pic, isBlue, Pixel{tip.x, tip.y - 35}, 25);
    ASSERT_GT(head.size(), 200u);
    EXPECT_LT(centroid(head).y, spikeCentre.y);
    EXPECT_NEAR(centroid(head).x, tip.x, 2.0);
}

TEST_F(IndicatorPicture, ThePinKeepsItsShareOfTheViewportWhenTheDrawingIsZoomed) {
    locateDrawing();
    // From the south, level: the pin stands upright on the screen.
    KvViewData view = draxel_testing::viewport(2)->view();
    view.direction = KvGeVector3d(0, -1, 0);
    ASSERT_TRUE(draxel_testing::setView(2, view));
    showPosition();
    sendFix();
    const KvGePoint3d fix = drawingPointOf(kLatitude, kLongitude, kAltitude);

    // 1.88 of 4% of the viewport's height: 45 px of 600, whatever the zoom.
    Pixel at = pixelOf(2, fix);
    auto [top, bottom] = verticalExtent(render(2), at.x, 3);
    EXPECT_NEAR(bottom - top, 1.88 * 0.04 * 600, 2.0);
    EXPECT_NEAR(bottom, at.y, 2.0);

    ASSERT_TRUE(draxel_testing::zoomView(2, 4));
    at = pixelOf(2, fix);
    const draxel_testing::Picture zoomed = render(2);
    keepPicture(zoomed, "indicator_side_zoomed");
    std::tie(top, bottom) = verticalExtent(zoomed, at.x, 3);
    EXPECT_NEAR(bottom - top, 1.88 * 0.04 * 600, 2.0);

    // A viewport half as tall shows a pin half as tall.
    const int lower = draxel_testing::splitViewport(2, false);
    ASSERT_GT(lower, 0);
    ASSERT_NE(indicatorIn(lower), nullptr) << "the new viewport has its own indicator";
    at = pixelOf(2, fix);
    std::tie(top, bottom) = verticalExtent(render(2), at.x, 3);
    EXPECT_NEAR(bottom - top, 1.88 * 0.04 * 300, 2.0);
}

TEST_F(IndicatorPicture, TheHitBoxIsThePinsBoxTurnedUpright) {
    KvGeoCurrentLocationIndicator* indicator = showFixInTopView();
    ASSERT_NE(indicator, nullptr);
    EXPECT_TRUE(indicator->hitBox().isEmpty()) << "computed when drawn";
    struct Case {
        KvGeVector3d up;
        double zSign;  // a drawing whose up is -Z has the pin turned by half a turn about X
    };
    for (const Case& c : {Case{{0, 0, 1}, 1}, Case{{0, 0, -1}, -1}}) {
        SCOPED_TRACE(c.zSign);
        {
            KvDbObjectId id;
            ASSERT_EQ(kvdbGetGeoDataObjId(kvdbWorkingDatabase(), id), Drxl::eOk);
            KvDbObjectPointer<KvDbGeoData> geo(id, KvDb::kForWrite);
            ASSERT_EQ(geo->setUpDirection(c.up), Drxl::eOk);
        }
        render(2);
        // The viewport-relative scale: 4% of the 100-unit view height; the dot is drawn, but
        // the box is the pin's.
        const double s = 0.04 * 100, half = 0.65 * std::sqrt(2.0) * s;
        const KvGePoint3d p = indicator->position(), lo = indicator->hitBox().minPoint(), hi = indicator->hitBox().maxPoint();
        EXPECT_NEAR(lo.x, p.x - half, 1e-6);
        EXPECT_NEAR(hi.x, p.x + half, 1e-6);
        EXPECT_NEAR(lo.y, p.y - half, 1e-6);
        EXPECT_NEAR(hi.y, p.y + half, 1e-6);
        EXPECT_NEAR(c.zSign > 0 ? hi.z : lo.z, p.z + c.zSign * 1.88 * s, 1e-6);
        EXPECT_NEAR(c.zSign > 0 ? lo.z : hi.z, p.z, 1e-6);
    }
}
