// When live maps are rebuilt: at idle time, one manager per idle pass, once a view has been
// still for five passes; never while the user is changing a view; parked across a layout
// switch; dropped on sign-out and brought back by signing in again. Against the sample
// imagery service over the real pipeline.

#include "draxel/status_bar.h"
#include "draxel_testing/commands.h"
#include "draxel_testing/status_bar.h"
#include "reactor_fixture.h"

using namespace reactor_test;

namespace {

// The logo's transient in the viewport: how many times it was put in place.
int logoUpdates(const KvGeoMapManager* manager, int number = kVp) {
    for (const draxel_testing::TransientRecord& r : draxel_testing::transients(number))
        if (r.drawable == manager->logoDrawable()) return r.updates;
    return -1;
}

TEST_F(ReactorTest, SwitchingAMapOnServesItAtTheNextIdlePass) {
    locateAndView();
    KvGeoMapManager* manager = switchOn(kVp);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->mapType(), kAerial);
    EXPECT_EQ(reactor().pendingCountdown(manager), 0);
    EXPECT_TRUE(manager->region().empty()) << "nothing is built on the event itself";
    EXPECT_EQ(tileTransients(), 0u);

    draxel_testing::pump();
    EXPECT_FALSE(reactor().pendingCountdown(manager));
    EXPECT_EQ(manager->region().size(), 4u);
    const size_t shown = manager->shownTiles().size();
    EXPECT_GT(shown, 4u);
    EXPECT_EQ(tileTransients(), shown);

    auto batches = countBatches(manager);
    ASSERT_TRUE(pumpUntil([&] { return *batches == 1; }));
    for (const KvGeoTileHandle& tile : manager->shownTiles()) EXPECT_TRUE(tile->hasImage()) << static_cast<const std::string&>(tile->key().quadKey);
    EXPECT_GT(mapCoverage(kVp), 0.99);

    // The same type again changes nothing and schedules nothing.
    reactor().setLiveMapType(kAerial, draxel_testing::viewport(kVp));
    EXPECT_FALSE(reactor().pendingCountdown(manager));
    // Another type is served at the next pass.
    reactor().setLiveMapType(kRoad, draxel_testing::viewport(kVp));
    EXPECT_EQ(manager->mapType(), kRoad);
    EXPECT_EQ(reactor().pendingCountdown(manager), 0);
}

TEST_F(ReactorTest, AViewChangeIsServedOnTheFifthPassAfterTheLastChange) {
    locateAndView();
    KvGeoMapManager* manager = filledMap();
    ASSERT_NE(manager, nullptr);
    const KvArray<KvGePoint3d> before = manager->region();

    // The overlays follow every change at once; the map waits for the view to settle.
    int overlays = logoUpdates(manager);
    ASSERT_GE(overlays, 0);
    ASSERT_TRUE(draxel_testing::panView(kVp, KvGeVector3d(150, 0, 0)));
    EXPECT_EQ(logoUpdates(manager), ++overlays);
    EXPECT_EQ(reactor().pendingCountdown(manager), KvGeoMapManagerReactor::kViewChangeCountdown);
    draxel_testing::pump();
    draxel_testing::pump();
    EXPECT_EQ(reactor().pendingCountdown(manager), 3);
    ASSERT_TRUE(draxel_testing::panView(kVp, KvGeVector3d(150, 0, 0)));
    EXPECT_EQ(logoUpdates(manager), ++overlays);
    EXPECT_EQ(reactor().pendingCountdown(manager), 5) << "a further change restarts the count";
    for (int pass = 1; pass <= 4; ++pass) {
        draxel_testing::pump();
        EXPECT_EQ(manager->region(), before) << "pass " << pass;
    }
    draxel_testing::pump();
    EXPECT_NE(manager->region(), before) << "served on the fifth pass";
    EXPECT_FALSE(reactor().pendingCountdown(manager));
    auto batches = countBatches(manager);
    ASSERT_TRUE(pumpUntil([&] { return *batches == 1; }));
    EXPECT_GT(mapCoverage(kVp), 0.99);
}

TEST_F(ReactorTest, PlotsAndPlotPreviewsHoldTheScheduleBack) {
    locateAndView();
    KvGeoMapManager* manager = filledMap();
    ASSERT_NE(manager, nullptr);
    int overlays = logoUpdates(manager);

    // A plot: the overlays still follow the view, but nothing is scheduled.
    ASSERT_TRUE(draxel_testing::beginCommand(L"PLOT"));
    ASSERT_TRUE(draxel_testing::panView(kVp, KvGeVector3d(50, 0, 0)));
    EXPECT_EQ(logoUpdates(manager), ++overlays);
    EXPECT_FALSE(reactor().pendingCountdown(manager));
    ASSERT_TRUE(draxel_testing::endCommand());

    // A plot preview: the view change is not heard at all.
    ASSERT_TRUE(draxel_testing::beginCommand(L"PREVIEW"));
    ASSERT_TRUE(draxel_testing::panView(kVp, KvGeVector3d(50, 0, 0)));
    EXPECT_EQ(logoUpdates(manager), overlays);
    EXPECT_FALSE(reactor().pendingCountdown(manager));
    ASSERT_TRUE(draxel_testing::endCommand());

    // A countdown set before a plot is still served while it runs.
    ASSERT_TRUE(draxel_testing::panView(kVp, KvGeVector3d(50, 0, 0)));
    ASSERT_TRUE(draxel_testing::beginCommand(L"PLOT"));
    const KvArray<KvGePoint3d> before = manager->region();
    for (int pass = 0; pass < 5; ++pass) draxel_testing::pump();
    EXPECT_NE(manager->region(), before);
    ASSERT_TRUE(draxel_testing::endCommand());
}

TEST_F(ReactorTest, EachViewportGetsItsMapOnePassAfterAnotherInViewportIdOrder) {
    locateAndView();
    const int second = draxel_testing::splitViewport(kVp, true);
    ASSERT_EQ(second, 3);
    ASSERT_LT(idOf(kVp), idOf(second));
    setGeoMapMode(kAerial, idOf(kVp));
    setGeoMapMode(kHybrid, idOf(second));
    syncLiveMapsOfVisibleViewports();
    KvGeoMapManager* left = managerOf(kVp);
    KvGeoMapManager* right = managerOf(second);
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(right->mapType(), kHybrid);

    draxel_testing::pump();
    EXPECT_FALSE(left->region().empty());
    EXPECT_TRUE(right->region().empty()) << "one manager update per idle pass";
    draxel_testing::pump();
    EXPECT_FALSE(right->region().empty());

    ASSERT_TRUE(pumpUntil([&] { return left->pendingDownloads() == 0 && right->pendingDownloads() == 0; }));
    draxel_testing::pump();
    EXPECT_GT(mapCoverage(kVp), 0.99);
    EXPECT_GT(mapCoverage(second), 0.99);
    EXPECT_EQ(tileTransients(kVp), left->shownTiles().size());
    EXPECT_EQ(tileTransients(second), right->shownTiles().size());
}

TEST_F(ReactorTest, AnInteractiveViewAbortsThePass) {
    locateAndView();
    const int second = draxel_testing::splitViewport(kVp, true);
    KvGeoMapManager* left = filledMap(kVp);
    KvGeoMapManager* right = filledMap(second);
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);

    // The user orbits in the second viewport while the first one waits for its rebuild.
    ASSERT_TRUE(draxel_testing::activateViewport(second));
    ASSERT_TRUE(draxel_testing::panView(kVp, KvGeVector3d(200, 0, 0)));
    const KvArray<KvGePoint3d> before = left->region();
    reactor().scheduleRefresh(left, 0);
    ASSERT_TRUE(draxel_testing::setInteractive(second, true));
    EXPECT_EQ(reactor().pendingCountdown(right), 5);
    const int displays = draxel_testing::displayUpdates();
    for (int pass = 0; pass < 3; ++pass) draxel_testing::pump();
    EXPECT_EQ(left->region(), before) << "nothing is updated";
    EXPECT_EQ(draxel_testing::displayUpdates(), displays) << "nor redrawn";
    EXPECT_EQ(reactor().pendingCountdown(left), -3) << "counts walked before the interactive view still go down";
    EXPECT_EQ(reactor().pendingCountdown(right), 5);

    ASSERT_TRUE(draxel_testing::setInteractive(second, false));
    draxel_testing::pump();
    EXPECT_NE(left->region(), before);
    EXPECT_FALSE(reactor().pendingCountdown(left));
    EXPECT_EQ(reactor().pendingCountdown(right), 4);
}

TEST_F(ReactorTest, ALayoutSwitchParksTheMapAndBringsItBack) {
    locateAndView();
    KvGeoMapManager* manager = filledMap();
    ASSERT_NE(manager, nullptr);
    const size_t shown = manager->shownTiles().size();
    ASSERT_EQ(tileTransients(), shown);

    ASSERT_TRUE(draxel_testing::switchLayout(L"Layout1"));
    EXPECT_TRUE(manager->shownTiles().empty());
    EXPECT_EQ(manager->parkedTiles().size(), shown);
    EXPECT_FALSE(manager->overlaysShown());
    for (int number : draxel_testing::viewportNumbers()) EXPECT_EQ(tileTransients(number), 0u) << number;
    // While parked its viewport is not shown: a countdown waits, and no redraw is owed for it.
    reactor().scheduleRefresh(manager, 0);
    for (int pass = 0; pass < 3; ++pass) draxel_testing::pump();
    EXPECT_EQ(reactor().pendingCountdown(manager), 0);
    EXPECT_EQ(reactor().managerCount(), 1u) << "the layout's viewports have no map of their own";

    ASSERT_TRUE(draxel_testing::switchLayout(L"Model"));
    EXPECT_TRUE(manager->parkedTiles().empty());
    EXPECT_EQ(manager->shownTiles().size(), shown);
    EXPECT_EQ(tileTransients(), shown);
    EXPECT_TRUE(manager->overlaysShown());
    EXPECT_TRUE(manager->forceFlag());
    EXPECT_GT(mapCoverage(kVp), 0.99);
}

TEST_F(ReactorTest, SignOutShowsTheBalloonAndItsLinkBringsTheMapsBack) {
    locateAndView();
    KvGeoMapManager* manager = filledMap();
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(draxel_testing::panView(kVp, KvGeVector3d(300, 0, 0)));
    ASSERT_TRUE(reactor().pendingCountdown(manager));

    ASSERT_TRUE(draxel_testing::userSignsOut());
    const auto balloons = draxel_testing::openBalloons();
    ASSERT_EQ(balloons.size(), 1u);
    EXPECT_EQ(balloons[0].title, L"You are disconnected from online maps");
    EXPECT_EQ(balloons[0].link, L"Click here to sign in to Nimbra.");
    EXPECT_FALSE(reactor().pendingCountdown(manager)) << "signing out drops the schedule";
    const KvArray<KvGePoint3d> before = manager->region();
    for (int pass = 0; pass < 6; ++pass) draxel_testing::pump();
    EXPECT_EQ(manager->region(), before);

    // The balloon's link signs in again: the tray item goes and the map follows the view.
    ASSERT_TRUE(draxel_testing::closeBalloon(KvTrayItemBubbleWindowControl::kLinkClicked));
    EXPECT_TRUE(draxel_testing::signedIn());
    EXPECT_TRUE(draxel_testing::trayItems().empty());
    EXPECT_EQ(reactor().pendingCountdown(manager), 0);
    draxel_testing::pump();
    EXPECT_NE(manager->region(), before);
    auto batches = countBatches(manager);
    ASSERT_TRUE(pumpUntil([&] { return *batches == 1; }));
    EXPECT_GT(mapCoverage(kVp), 0.99);
}

TEST_F(ReactorTest, SigningOutWithoutALiveMapShowsNoBalloon) {
    locateAndView();
    ASSERT_TRUE(draxel_testing::userSignsOut());
    EXPECT_TRUE(draxel_testing::openBalloons().empty());
    EXPECT_TRUE(draxel_testing::trayItems().empty());
}

}  // namespace
