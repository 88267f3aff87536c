// The cursor and its input-point monitors: each document's manager, the point handed round,
// the tooltip the host shows from the result, the tooltip service's layout, and the host's
// texts of a geographic position. Also the plane matrix and extents the hit tests use.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "draxel/db_extents.h"
#include "draxel/documents.h"
#include "draxel/geo_format.h"
#include "draxel/input_point.h"
#include "draxel/tooltip_service.h"
#include "draxel_testing/cursor.h"
#include "support/graphics_fixture.h"

using draxel_testing::CursorResult;
using draxel_testing::HostSession;

namespace {

// Monitors registered with a document's input-point manager are called in turn when the test moves
// the cursor, and all of them write to one shared result, whose text the host then shows as the
// tooltip. One monitor here takes a lambda, so a test can record or change things during the move;
// the other answers an older form of the call, which the host's default turns into the same
// result. The remaining tests call the tooltip service, the position formatter and the geometry
// directly. Monitors are locals registered by address and are taken out again before the test
// ends.
struct Monitor : KvEdInputPointMonitor {
    using KvEdInputPointMonitor::monitorInputPoint;
    std::function<void(const KvEdInputPoint&, KvEdInputPointMonitorResult&)> on;
    Drxl::ErrorStatus monitorInputPoint(const KvEdInputPoint& input, KvEdInputPointMonitorResult& output) override {
        if (on) on(input, output);
        return Drxl::eOk;
    }
};

// A monitor that answers only the older notification.
struct OldStyleMonitor : KvEdInputPointMonitor {
    using KvEdInputPointMonitor::monitorInputPoint;
    KvString text;
    // Passed on as the older call's append flag. It concerns how this monitor's text joins what is
    // already there and does not protect it from later monitors.
    bool append = false;
    Drxl::ErrorStatus monitorInputPoint(bool& appendToTooltipStr, KvString& tooltip, KvApDocument*, bool computed,
                                        const KvGePoint3d&, const KvGePoint3d&) override {
        appendToTooltipStr = append;
        // Leaves the tooltip alone when no point was computed, so such a move adds no text.
        if (computed) tooltip = text;
        return Drxl::eOk;
    }
};

// Looked up on each call, as the manager belongs to the current document; a kept reference would
// go on naming the earlier document's manager.
KvEdInputPointManager& manager() { return *kvCurDoc()->inputPointManager(); }

}  // namespace

TEST(Cursor, MonitorsHearTheViewPlanePointInOrderAndTheResultsTooltipShows) {
    HostSession host;
    KvViewData view;
    view.target = KvGePoint3d(50, 20, 0);
    view.height = 60;  // 10 pixels a unit
    ASSERT_TRUE(draxel_testing::setView(2, view));
    int shownByHook = 0;
    draxel_testing::setToolTipShownHook([&](const draxel_testing::ToolTipRecord&) { ++shownByHook; });

    std::vector<std::string> heard;
    Monitor first, second, remover;
    OldStyleMonitor old;
    first.on = [&](const KvEdInputPoint& in, KvEdInputPointMonitorResult& out) {
        heard.push_back("first");
        EXPECT_EQ(in.document(), kvCurDoc());
        // Text is set only with a computed point, so the next monitor can tell both cases apart by
        // what it finds in the result.
        if (in.pointComputed()) out.setAdditionalTooltipString(L"from the first");
    };
    second.on = [&](const KvEdInputPoint& in, KvEdInputPointMonitorResult& out) {
        heard.push_back("second");
        // The second monitor sees the first one's text because the same result object is handed
        // along in the order of registration.
        EXPECT_EQ(out.additionalTooltipString(), in.pointComputed() ? L"from the first" : L"");
    };
    EXPECT_EQ(manager().addPointMonitor(&first), Drxl::eOk);
    EXPECT_EQ(manager().addPointMonitor(&second), Drxl::eOk);
    // Adding a monitor twice is refused, so it is still called once per move, as the list in heard
    // shows.
    EXPECT_EQ(manager().addPointMonitor(&second), Drxl::eDuplicateKey);
    EXPECT_EQ(manager().addPointMonitor(nullptr), Drxl::eInvalidInput);

    // Pixel (400, 300) of the 800 x 600 viewport is its middle: the target. 10 px a unit.
    CursorResult r;
    ASSERT_TRUE(draxel_testing::moveCursor(2, 420, 290, &r));
    EXPECT_TRUE(r.pointComputed);
    // 20 pixels right of the middle at 10 pixels a unit is 2 units: 50 + 2 = 52. Pixel y grows
    // downwards while the drawing's y grows upwards, so row 290, 10 pixels above the middle, gives
    // 20 + 1 = 21.
    EXPECT_NEAR(r.point.x, 52, 1e-9);
    EXPECT_NEAR(r.point.y, 21, 1e-9);
    EXPECT_EQ(r.toolTip, L"from the first");
    EXPECT_EQ(heard, (std::vector<std::string>{"first", "second"}));

    // The older notification answers through the host's default; a monitor may take another
    // out while the move is handed round, and that one is not called.
    old.text = L"old style";
    old.append = true;
    // This runs first and removes second, which stands next in the list, so the host must cope
    // with a list that changes while it walks through it.
    remover.on = [&](const KvEdInputPoint&, KvEdInputPointMonitorResult&) { manager().removePointMonitor(&second); };
    EXPECT_EQ(manager().removePointMonitor(&first), Drxl::eOk);
    EXPECT_EQ(manager().removePointMonitor(&first), Drxl::eKeyNotFound);
    // Taken out so that adding all four again sets a new order: remover, second, old, first.
    manager().removePointMonitor(&second);
    for (KvEdInputPointMonitor* m : std::vector<KvEdInputPointMonitor*>{&remover, &second, &old, &first})
        manager().addPointMonitor(m);
    heard.clear();
    ASSERT_TRUE(draxel_testing::moveCursor(2, 10, 10, &r));
    // Only first and second write to heard, so this list shows that second was skipped although it
    // was registered when the move began.
    EXPECT_EQ(heard, (std::vector<std::string>{"first"}));
    EXPECT_EQ(r.toolTip, L"from the first") << "the later monitor replaced the older one's text";
    manager().removePointMonitor(&first);
    // With first gone nothing replaces the older monitor's text, so the same move now shows it.
    ASSERT_TRUE(draxel_testing::moveCursor(2, 10, 10, &r));
    EXPECT_EQ(r.toolTip, L"old style");

    // Outside the viewport nothing runs; over it without a tooltip none shows.
    EXPECT_FALSE(draxel_testing::moveCursor(2, 801, 10));
    EXPECT_FALSE(draxel_testing::moveCursor(7, 10, 10));
    // The one monitor left, remover, sets no text, so the move succeeds with an empty tooltip.
    manager().removePointMonitor(&old);
    ASSERT_TRUE(draxel_testing::moveCursor(2, 10, 10, &r));
    EXPECT_EQ(r.toolTip, L"");
    EXPECT_EQ(draxel_testing::currentToolTip(), L"");
    const auto shown = draxel_testing::toolTipsShown();
    // Of the four successful moves three had text: "from the first" twice, then "old style". The
    // empty one is not recorded, and the hook counts the same three.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[2].text, L"old style");
    EXPECT_EQ(shownByHook, 3);
    manager().removePointMonitor(&remover);
}

TEST(Cursor, OverAViewportThatIsNotCurrentThereIsNoPoint) {
    HostSession host;
    const int right = draxel_testing::splitViewport(2, true);
    ASSERT_GT(right, 0);
    std::vector<bool> computed;
    Monitor m;
    m.on = [&](const KvEdInputPoint& in, KvEdInputPointMonitorResult&) { computed.push_back(in.pointComputed()); };
    manager().addPointMonitor(&m);
    CursorResult r;
    // The move itself succeeds over a viewport that isn't current, and the monitor is called; what
    // is missing is the computed point. Activating the viewport changes that for the same pixel.
    ASSERT_TRUE(draxel_testing::moveCursor(right, 5, 5, &r));
    ASSERT_TRUE(draxel_testing::activateViewport(right));
    ASSERT_TRUE(draxel_testing::moveCursor(right, 5, 5, &r));
    EXPECT_EQ(computed, (std::vector<bool>{false, true}));
    // Its own pixels: (5, 5) of the right half is window pixel (405, 5).
    KvGePoint3d world;
    // moveCursor takes pixels of the viewport, this function takes pixels of the window. The right
    // half begins at x = 400, so 5 becomes 405.
    ASSERT_TRUE(kvedCoordFromPixelToWorld(right, KvGePoint2d(405, 5), world));
    EXPECT_TRUE(r.point.isEqualTo(world, KvGeTol{1e-9, 1e-12}));
    manager().removePointMonitor(&m);
}

TEST(Cursor, TheToolTipServiceLaysOutTitleAndRowsAndRecordsThem) {
    HostSession host;
    KvEdToolTipService* service = kvedGetToolTipService();
    ASSERT_NE(service, nullptr);
    KvEdToolTipData data;
    KvString text = L"unchanged";
    // Data with neither title nor rows makes no tooltip: the call returns false and leaves the
    // caller's string as it was.
    EXPECT_FALSE(service->formatToolTip(data, text));
    EXPECT_EQ(text, L"unchanged");
    data.title = L"Title";
    data.rows.push_back({L"Name", KvValue(L"value"), 0});
    KvValue real;
    // 0.1 has no exact binary form, so this row also shows that the text is the short "0.1" and
    // not a long run of digits.
    real.set(0.1);
    data.rows.push_back({L"Real", real, 0});
    ASSERT_TRUE(service->formatToolTip(data, text));
    EXPECT_EQ(text, L"Title\nName: value\nReal: 0.1");
    // Two calls were made, but the one that formatted nothing leaves no record.
    ASSERT_EQ(draxel_testing::toolTipsFormatted().size(), 1u);
    EXPECT_EQ(draxel_testing::toolTipsFormatted()[0].rows[1].label, L"Real");
    draxel_testing::setToolTipServiceAvailable(false);
    // The service can be absent, so code that asks for it has to be ready for null.
    EXPECT_EQ(kvedGetToolTipService(), nullptr);
}

TEST(Cursor, GeographicPositionsAsTheHostWritesThem) {
    struct Case {
        KvGePoint3d lonLatAlt;
        const wchar_t *lon, *lat, *alt;
    };
    // Worked through for 2.2945: 0.2945 * 60 = 17.67, so 17 minutes, and 0.67 * 60 = 40.20
    // seconds. The sign becomes the letter, so -33.8568 is written as 33 degrees S. A value that
    // rounds to zero loses its sign: -0.0000001 is E, not W, and an altitude of -0.004 is "0 m".
    // Altitudes keep at most two decimals, without trailing zeros.
    const Case cases[] = {
        {{2.2945, 48.8584, 35}, L"2\u00b017'40.20\" E", L"48\u00b051'30.24\" N", L"35 m"},
        {{151.2153, -33.8568, 12.5}, L"151\u00b012'55.08\" E", L"33\u00b051'24.48\" S", L"12.5 m"},
        {{-0.0000001, 0, -0.004}, L"0\u00b00'0.00\" E", L"0\u00b00'0.00\" N", L"0 m"},
        // Seconds that round to 60 carry into the minutes and the degrees.
        {{-73.9999999, 40.9999999, 1.005}, L"74\u00b00'0.00\" W", L"41\u00b00'0.00\" N", L"1 m"},
        {{180, -90, -10.25}, L"180\u00b00'0.00\" E", L"90\u00b00'0.00\" S", L"-10.25 m"},
    };
    for (const Case& c : cases) {
        KvString lon, lat, alt;
        ASSERT_EQ(kvedFormatLonLatAlt(c.lonLatAlt, lon, lat, alt), RTNORM);
        EXPECT_EQ(lon, c.lon);
        EXPECT_EQ(lat, c.lat);
        EXPECT_EQ(alt, c.alt);
    }
    KvString lon = L"kept", lat, alt;
    // Latitude above 90, longitude below -180 and a NaN altitude are refused. The limits
    // themselves are valid, as the case with 180 and -90 shows. A refused position leaves the
    // output strings untouched.
    for (const KvGePoint3d& bad : {KvGePoint3d(0, 90.5, 0), KvGePoint3d(-181, 0, 0), KvGePoint3d(0, 0, NAN)})
        EXPECT_EQ(kvedFormatLonLatAlt(bad, lon, lat, alt), RTERROR);
    EXPECT_EQ(lon, L"kept");
}

TEST(Cursor, PlaneMatricesAndExtentsOfTheHitTests) {
    // The normal has length 2 on purpose: only its direction counts, and the z direction already
    // is the plane's own, so nothing turns.
    EXPECT_TRUE(KvGeMatrix3d::worldToPlane(KvGeVector3d(0, 0, 2)).isIdentity());
    const KvGeVector3d n = KvGeVector3d(1, -2, 0.5).normal();
    const KvGeMatrix3d m = KvGeMatrix3d::worldToPlane(n);
    // The matrix takes the normal to the z axis and the normal's perpVector to the x axis; that
    // second rule fixes the turn about the normal, which the first leaves open.
    const KvGeVector3d z = m.apply(n), x = m.apply(n.perpVector());
    EXPECT_NEAR(z.z, 1, 1e-12);
    EXPECT_NEAR(x.x, 1, 1e-12);
    // Rows orthonormal: lengths are kept.
    EXPECT_NEAR(m.apply(KvGeVector3d(3, 4, 12)).length(), 13, 1e-12);

    KvDbExtents box;
    EXPECT_TRUE(box.isEmpty());
    // An empty box has no corners to move and must stay empty, not turn into a box around the
    // offset.
    box.transformBy(KvGeMatrix3d::translation(KvGeVector3d(1, 1, 1)));
    EXPECT_TRUE(box.isEmpty());
    // The corners come in mixed order and are sorted axis by axis, giving (-1, 0, 0) to (1, 2, 3).
    box = KvDbExtents(KvGePoint3d(1, 2, 3), KvGePoint3d(-1, 0, 0));
    EXPECT_EQ(box.minPoint(), KvGePoint3d(-1, 0, 0));
    // A quarter turn about z sends (x, y) to (-y, x). The y range 0..2 becomes x from -2 to 0, the
    // x range -1..1 becomes y from -1 to 1, and z stays 0..3. Minimum and maximum have to be found
    // anew, as the turned corners swap roles.
    box.transformBy(KvGeMatrix3d::rotation(M_PI / 2, KvGeVector3d::kZAxis, KvGePoint3d::kOrigin));
    EXPECT_NEAR(box.minPoint().x, -2, 1e-12);
    EXPECT_NEAR(box.maxPoint().x, 0, 1e-12);
    EXPECT_NEAR(box.minPoint().y, -1, 1e-12);
    EXPECT_NEAR(box.maxPoint().z, 3, 1e-12);
}
