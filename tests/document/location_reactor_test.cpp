// The location document reactor: which documents and viewports get an indicator, how fixes
// and failed reads move them, and what the loss of the sensor switches off.

#include <memory>

#include "draxel/sysvars.h"
#include "draxel_testing/status_bar.h"
#include "sensing/indicator_fixture.h"

using namespace indicator_test;
using draxel_testing::GraphicsKind;

namespace {

class LocationReactor : public IndicatorTest {
protected:
    // Elements of the indicator's kind in the current drawing's viewport.
    static size_t kind12In(int viewportNumber) {
        KvVpUiElementList& list = draxel_testing::viewport(viewportNumber)->uiElements();
        size_t n = 0;
        for (size_t i = 0; i < list.count(); ++i) n += list.at(i)->kind() == 12;
        return n;
    }
    static size_t monitorsOf(KvApDocument* document) { return document->inputPointManager()->monitors().size(); }
    static int16_t geoLocateMode() {
        KvResBuf v;
        EXPECT_EQ(kvedGetVar(L"GEOLOCATEMODE", &v), RTNORM);
        return v.rint;
    }
};

// A viewport element of the indicator's kind that is not an indicator.
class Foreign : public GsTransient {
public:
    Foreign() { m_kind = 12; }
    bool isPersistent() const override { return false; }
    KvDbObjectId id() const override { return KvDbObjectId(); }

protected:
    uint32_t subSetAttributes(KvGiDrawableTraits*) override { return 0; }
    bool subWorldDraw(KvGiWorldDraw*) override { return true; }
    void subViewportDraw(KvGiViewportDraw*) override {}
};

}  // namespace

TEST_F(LocationReactor, OnlyDocumentsShowingThePositionGetIndicatorsAndClosingOneLeavesNone) {
    KvApDocument* a = doc();
    locateDrawing();
    showPosition(a);
    sendFix();
    EXPECT_EQ(kind12In(2), 1u);

    KvApDocument* b = draxel_testing::newDocument(L"B.dwg");
    locateDrawing();
    showPosition(b);
    EXPECT_EQ(kind12In(2), 1u) << "placed at the position read on switching on";
    KvApDocument* c = draxel_testing::newDocument(L"C.dwg");
    locateDrawing();
    sendFix(48.8586, 2.2944);
    EXPECT_EQ(kind12In(2), 0u);

    // The drawing that does not show the position has no indicator to move: a viewport of
    // its own does not make the sensor be asked.
    const int permissionRequests = platform::locationPermissionRequests();
    const int third = draxel_testing::splitViewport(2, true);
    ASSERT_GT(third, 0);
    EXPECT_EQ(kind12In(third), 0u);
    EXPECT_EQ(platform::locationPermissionRequests(), permissionRequests);

    // In a showing drawing a new viewport gets its own.
    ASSERT_EQ(kvDocManagerPtr()->activateDocument(b), Drxl::eOk);
    const int split = draxel_testing::splitViewport(2, false);
    ASSERT_GT(split, 0);
    EXPECT_EQ(kind12In(split), 1u);
    EXPECT_EQ(kind12In(2), 1u);
    EXPECT_EQ(monitorsOf(b), 2u);
    EXPECT_EQ(monitorsOf(c), 0u);

    // Closing a showing drawing that is not current, then the current one.
    draxel_testing::closeDocument(a);
    EXPECT_FALSE(reactor()->isShowing(a));
    EXPECT_TRUE(reactor()->isShowing(b));
    EXPECT_EQ(kind12In(2) + kind12In(split), 2u) << "the current drawing keeps its own";
    EXPECT_TRUE(draxel_testing::staleTransients().empty());
    ASSERT_EQ(kvDocManagerPtr()->activateDocument(b), Drxl::eOk);
    reactor()->disableForDocument(b);
    EXPECT_EQ(kind12In(2) + kind12In(split), 0u);
    EXPECT_EQ(monitorsOf(b), 0u) << "the indicators' monitors went with them";
    showPosition(b);
    draxel_testing::closeDocument(b);
    EXPECT_FALSE(reactor()->isShowing(b));
    EXPECT_TRUE(draxel_testing::staleTransients().empty());
}

TEST_F(LocationReactor, AFailedReadPlacesNothingAtZeroZeroAndKeepsTheLastGoodFix) {
    locateDrawing();
    ASSERT_TRUE(draxel_testing::setGraphicsKind(2, GraphicsKind::k2D));
    // The sensor has no report yet: the read on switching on fails.
    showPosition();
    EXPECT_EQ(kind12In(2), 0u);
    EXPECT_TRUE(pixelsWhere(render(2), isBlue).empty());
    const int split = draxel_testing::splitViewport(2, true);
    EXPECT_EQ(kind12In(split), 0u);

    sendFix();
    const KvGePoint3d fix = drawingPointOf(kLatitude, kLongitude, kAltitude);
    ASSERT_NE(indicatorIn(2), nullptr);
    ASSERT_NE(indicatorIn(split), nullptr);
    EXPECT_TRUE(indicatorIn(2)->position().isEqualTo(fix, KvGeTol{1e-9, 1e-12}));

    // Reads fail again: a changed and a new viewport take the last good fix.
    platform::setLocationCurrentReport(std::nullopt);
    ASSERT_TRUE(draxel_testing::setGraphicsKind(2, GraphicsKind::k3DDrawing));
    const int third = draxel_testing::splitViewport(split, false);
    for (int n : {2, split, third}) {
        SCOPED_TRACE(n);
        ASSERT_NE(indicatorIn(n), nullptr);
        EXPECT_TRUE(indicatorIn(n)->position().isEqualTo(fix, KvGeTol{1e-9, 1e-12}));
        EXPECT_DOUBLE_EQ(indicatorIn(n)->fix().latitude, kLatitude);
    }
}

TEST_F(LocationReactor, ALostSensorSwitchesTheCurrentDocumentOffWithOneBalloon) {
    int balloons = 0;
    draxel_testing::setBalloonShownHook([&](const draxel_testing::BalloonRecord&) { ++balloons; });
    KvApDocument* other = doc();
    locateDrawing();
    showPosition(other);
    KvApDocument* current = draxel_testing::newDocument(L"B.dwg");
    locateDrawing();
    sendFix();

    // A status that is no loss changes nothing.
    platform::sendLocationStatus(platform::LocationReportType::kLatLong, platform::kLocationReportRunning);
    draxel_testing::pump();
    EXPECT_EQ(balloons, 0);

    for (int status : {platform::kLocationReportNotSupported, platform::kLocationReportAccessDenied}) {
        SCOPED_TRACE(status);
        showPosition(current);
        sendFix();
        EXPECT_EQ(geoLocateMode(), 1);
        EXPECT_TRUE(draxel_testing::trayItems().empty()) << "a new position takes the item down";
        ASSERT_EQ(kind12In(2), 1u);
        balloons = 0;

        platform::sendLocationStatus(platform::LocationReportType::kLatLong, status);
        draxel_testing::pump();
        EXPECT_FALSE(reactor()->isShowing(current));
        EXPECT_EQ(kind12In(2), 0u);
        EXPECT_EQ(monitorsOf(current), 0u);
        EXPECT_EQ(KvGeoDocInfo::get(current)->geoLocateMode.value(), 0);
        EXPECT_EQ(geoLocateMode(), 0);
        EXPECT_EQ(balloons, 1);
        const auto open = draxel_testing::openBalloons();
        ASSERT_EQ(open.size(), 1u);
        EXPECT_EQ(open[0].title, L"Cannot locate your position");
        // Only the current document is switched off.
        EXPECT_TRUE(reactor()->isShowing(other));
    }
    // With the display already off the balloon still tells of the loss.
    platform::sendLocationStatus(platform::LocationReportType::kLatLong, platform::kLocationReportNotSupported);
    draxel_testing::pump();
    EXPECT_EQ(balloons, 2);
    EXPECT_EQ(draxel_testing::openBalloons().size(), 1u);
}

TEST_F(LocationReactor, TheIndicatorItsPropertiesMonitorAndErrorRadius) {
    locateDrawing();
    {
        KvGeoCurrentLocationIndicator indicator;
        EXPECT_EQ(indicator.kind(), 12);
        EXPECT_EQ(indicator.property1(), 0);
        EXPECT_EQ(indicator.property2(), 0);
        EXPECT_FALSE(indicator.isVisible());
        EXPECT_TRUE(indicator.reserved6());
        EXPECT_FALSE(indicator.isPersistent());
        EXPECT_EQ(indicator.setAttributes(nullptr), 4u);
        EXPECT_FALSE(indicator.worldDraw(nullptr));
        EXPECT_FALSE(indicator.prepareForViewport(nullptr));
        EXPECT_DOUBLE_EQ(indicator.errorRadius(), 1.0);
        EXPECT_EQ(KvGeoCurrentLocationIndicator::cast(&indicator), &indicator);
        ASSERT_NE(indicator.monitor(), nullptr);
        EXPECT_TRUE(indicator.monitor()->isKindOf(KvGeoTransientsIPMonitor::desc()));
        EXPECT_EQ(monitorsOf(doc()), 1u);

        // Metres become drawing units, unless the unit scale is too small to divide by.
        struct Case {
            double metresPerUnit, expected;
        };
        for (const Case& c : {Case{0.5, 40}, Case{1e-12, 20}}) {
            KvDbObjectId id;
            ASSERT_EQ(kvdbGetGeoDataObjId(kvdbWorkingDatabase(), id), Drxl::eOk);
            {
                KvDbObjectPointer<KvDbGeoData> geo(id, KvDb::kForWrite);
                ASSERT_EQ(geo->setHorizontalUnitScale(c.metresPerUnit), Drxl::eOk);
            }
            indicator.setLocation(doc(), KvGeoLocationFix{kLatitude, kLongitude, 0, 20});
            EXPECT_DOUBLE_EQ(indicator.errorRadius(), c.expected);
        }
    }
    EXPECT_EQ(monitorsOf(doc()), 0u);
    EXPECT_EQ(KvGeoCurrentLocationIndicator::cast(nullptr), nullptr);

    // An element of the same kind that is no indicator is left alone, and one is added.
    Foreign* foreign = new Foreign;
    ASSERT_EQ(KvGeoCurrentLocationIndicator::cast(foreign), nullptr);
    draxel_testing::viewport(2)->uiElements().add(foreign);
    platform::setLocationCurrentReport(platform::LocationReport::latLongFix(kLatitude, kLongitude, 0, 5));
    showPosition();
    EXPECT_EQ(kind12In(2), 2u);
    EXPECT_NE(KvGeoCurrentLocationIndicator::cast(draxel_testing::viewport(2)->uiElements().at(1)), nullptr);

    // Without a current document an indicator has no monitor.
    draxel_testing::closeDocument(doc());
    ASSERT_EQ(doc(), nullptr);
    KvGeoCurrentLocationIndicator orphan;
    EXPECT_EQ(orphan.monitor(), nullptr);
}
