// The indicator's tooltip: the position's texts while the cursor is over the pin's box, nothing
// away from it, and only the indicator of the viewport under the cursor answers.

#include "draxel_testing/cursor.h"
#include "indicator_fixture.h"

using namespace indicator_test;
using draxel_testing::CursorResult;

namespace {

class IndicatorTooltip : public IndicatorTest {
protected:
    void SetUp() override {
        IndicatorTest::SetUp();
        KvGeoCurrentLocationIndicator* indicator = showFixInTopView(35);
        ASSERT_NE(indicator, nullptr);
        fix = indicator->position();
    }
    // The cursor at a world point of viewport 2 (which fills the window); its tooltip.
    KvString toolTipAt(const KvGePoint3d& world) {
        const Pixel p = pixelOf(2, world);
        CursorResult result;
        EXPECT_TRUE(draxel_testing::moveCursor(2, p.x, p.y, &result));
        EXPECT_TRUE(result.pointComputed);
        return result.toolTip;
    }
    KvGePoint3d fix;
};

const KvString kPositionTip =
    L"Current location\nLatitude: 48\u00b051'30.60\" N\nLongitude: 2\u00b017'40.56\" E\nElevation: 35 m\n"
    L"Error Radius: 20.0000";

}  // namespace

TEST_F(IndicatorTooltip, OverTheIndicatorThePositionAwayFromItNothing) {
    EXPECT_EQ(toolTipAt(fix), kPositionTip);
    const auto formatted = draxel_testing::toolTipsFormatted();
    ASSERT_EQ(formatted.size(), 1u);
    EXPECT_EQ(formatted[0].title, L"Current location");
    ASSERT_EQ(formatted[0].rows.size(), 4u);
    for (const KvEdToolTipRow& row : formatted[0].rows) EXPECT_EQ(row.flags, 0);
    EXPECT_EQ(formatted[0].rows[3].label, L"Error Radius");

    // Away from it (the pin's box is 0.92 of 4 units either side), then back at a corner of
    // the box: the earlier text does not linger, and the box's corner still counts.
    EXPECT_EQ(toolTipAt(fix + KvGeVector3d(4, 0, 0)), L"");
    EXPECT_EQ(draxel_testing::currentToolTip(), L"");
    EXPECT_EQ(toolTipAt(fix + KvGeVector3d(3.6, -3.6, 0)), kPositionTip);
    EXPECT_EQ(toolTipAt(fix + KvGeVector3d(0, 3.8, 0)), L"");
    EXPECT_EQ(draxel_testing::toolTipsShown().size(), 2u);

    // A new fix moves the indicator and its text.
    sendFix(48.8586, 2.2944, 0, 5);
    EXPECT_EQ(toolTipAt(fix), L"");
    EXPECT_NE(toolTipAt(indicatorIn(2)->position()).find(L"Latitude: 48\u00b051'30.96\" N"), KvString::npos);
}

TEST_F(IndicatorTooltip, ThePinBoxEdgeIsAHitAndWithoutTheServiceTheLastTextStays) {
    render(2);
    KvGeoCurrentLocationIndicatorIPMonitor* monitor = indicatorIn(2)->monitor();
    ASSERT_NE(monitor, nullptr);
    const KvDbExtents box = indicatorIn(2)->hitBox();
    auto ask = [&](const KvGePoint3d& p, bool computed = true) {
        KvEdInputPointMonitorResult result;
        EXPECT_EQ(monitor->monitorInputPoint(KvEdInputPoint(doc(), computed, p), result), Drxl::eOk);
        return result.additionalTooltipString();
    };
    // Without the service the first hit has no text to give.
    draxel_testing::setToolTipServiceAvailable(false);
    EXPECT_EQ(ask(box.maxPoint()), L"");
    draxel_testing::setToolTipServiceAvailable(true);
    EXPECT_EQ(ask(box.maxPoint()), kPositionTip);
    EXPECT_EQ(ask(box.minPoint()), kPositionTip);
    EXPECT_EQ(ask(box.minPoint() - KvGeVector3d(1e-9, 0, 0)), L"");
    EXPECT_EQ(ask(box.minPoint(), false), L"") << "no point computed";
    sendFix(kLatitude, kLongitude, 99, kRadius);
    draxel_testing::setToolTipServiceAvailable(false);
    EXPECT_EQ(ask(box.minPoint()), kPositionTip) << "the text of the previous hit";
}

TEST_F(IndicatorTooltip, OnlyTheViewportUnderTheCursorAnswers) {
    const int right = draxel_testing::splitViewport(2, true);
    ASSERT_GT(right, 0);
    ASSERT_NE(indicatorIn(right), nullptr);
    // The right-hand viewport shows ten times as much, so its pin's box is ten times as wide.
    ASSERT_TRUE(draxel_testing::zoomView(right, 0.1));
    render(right);
    render(2);
    const double leftBox = indicatorIn(2)->hitBox().maxPoint().x - fix.x;
    const double rightBox = indicatorIn(right)->hitBox().maxPoint().x - fix.x;
    EXPECT_NEAR(rightBox, 10 * leftBox, 1e-6);

    // In the left viewport, beyond its own pin's box but within the other's: nothing.
    const KvGePoint3d beside = fix + KvGeVector3d(3 * leftBox, 0, 0);
    EXPECT_EQ(toolTipAt(beside), L"");
    EXPECT_EQ(toolTipAt(fix), kPositionTip);

    // Over the other viewport, which is not current, the cursor has no point.
    const Pixel p = pixelOf(right, fix);
    KvViewport* vp = draxel_testing::viewport(right);
    CursorResult result;
    ASSERT_TRUE(draxel_testing::moveCursor(right, p.x - vp->firstCorner().x, p.y, &result));
    EXPECT_FALSE(result.pointComputed);
    EXPECT_EQ(result.toolTip, L"");
    ASSERT_TRUE(draxel_testing::activateViewport(right));
    ASSERT_TRUE(draxel_testing::moveCursor(right, p.x - vp->firstCorner().x, p.y, &result));
    EXPECT_TRUE(result.pointComputed);
    EXPECT_EQ(result.toolTip, kPositionTip);
}
