// The map manager over the real pipeline: a viewport's map fills in batch by batch; a view
// change requests only the new tiles and retires the old ones when the batch closes; failures
// show the balloon once; an inactive manager queues what arrives; the destructor leaves no
// transient behind; a dead metadata service is asked again only after the retry interval.

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "document/doc_info.h"
#include "draxel/gi_transient.h"
#include "draxel_testing/status_bar.h"
#include "map_manager_fixture.h"

using namespace mapmanager_test;
namespace dt = draxel_testing;

namespace {

// Always the same level, whatever the view.
class FixedLOD : public KvGeoLODComputer {
public:
    explicit FixedLOD(uint32_t level) : m_level(level) {}
    uint32_t computeLOD(const KvDbGeoData*, const KvViewport*, const KvGeoMapProvider*,
                        const KvArray<KvGePoint3d>&) override {
        return m_level;
    }

private:
    uint32_t m_level;
};

std::vector<dt::BalloonRecord> onlineMapBalloons() {
    std::vector<dt::BalloonRecord> out;
    for (const dt::BalloonRecord& b : dt::openBalloons())
        if (b.title == L"Cannot load online maps") out.push_back(b);
    return out;
}

// The width of one shown tile in drawing units.
double tileWidth(const KvGeoMapManager& manager) {
    KvDbExtents e;
    EXPECT_EQ((*manager.shownTiles().begin())->getExtents(e), Drxl::eOk);
    return e.maxPoint().x - e.minPoint().x;
}

TEST_F(MapManagerTest, AViewportFillsInAndAnUnchangedViewNeedsNothingMore) {
    locateAndView();
    KvGeoMapManager& manager = makeManager();
    const int displaysBefore = dt::displayUpdates();
    ASSERT_TRUE(updateAndFill());
    EXPECT_EQ(m_batches, 1);

    // Every covered tile has its image and its transient under the drawing; the logo and the
    // text are over it.
    const KvGeoTileSet& shown = manager.shownTiles();
    ASSERT_GT(shown.size(), 6u);
    for (const KvGeoTileHandle& tile : shown) EXPECT_TRUE(tile->hasImage()) << std::string(tile->key().quadKey);
    EXPECT_TRUE(manager.retiredTiles().empty());
    EXPECT_EQ(manager.pendingDownloads(), 0u);
    EXPECT_EQ(held(kKvGiMain), drawablesOf(shown));
    for (const dt::TransientRecord& r : dt::transients(kVp))
        if (r.mode == kKvGiMain) {
            EXPECT_EQ(r.subMode, -2);
        }
    EXPECT_EQ(held(kKvGiDirectShortTerm),
              (std::set<const KvGiDrawable*>{manager.logoDrawable(), manager.attributionDrawable()}));
    EXPECT_GT(dt::displayUpdates(), displaysBefore);
    EXPECT_FALSE(manager.displayUpdatePending());
    EXPECT_EQ(manager.attributionTexts(), KvArray<KvString>{L"Everywhere"});
    EXPECT_GT(manager.attributionDrawable()->image().width, 0u);

    // One request per tile, each at the level chosen.
    std::vector<std::string> requested = tileRequests();
    std::sort(requested.begin(), requested.end());
    const std::set<std::string> keys = keysOf(shown);
    EXPECT_EQ(requested, std::vector<std::string>(keys.begin(), keys.end()));
    for (const std::string& k : keys) EXPECT_EQ(k.size(), manager.currentLevel());

    // The same view again: nothing added, erased or requested; the batch closes at once.
    const std::vector<dt::TransientRecord> before = dt::transients(kVp);
    manager.update();
    EXPECT_EQ(m_batches, 2);
    EXPECT_EQ(tileRequests().size(), keys.size());
    const std::vector<dt::TransientRecord> after = dt::transients(kVp);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].drawable, before[i].drawable);

    // The exported queries' copies are deep.
    const std::map<KvGeoQuadKey, KvGeoImageWrapper> copies = manager.liveMapTiles();
    ASSERT_EQ(copies.size(), shown.size());
    const KvGeoTileHandle& first = *shown.begin();
    const KvGeoImageWrapper& copy = copies.at(first->key().quadKey);
    ASSERT_NE(copy.image(), first->image().pixels);
    const_cast<KvGiPixelBGRA32*>(copy.image())[0] = KvGiPixelBGRA32{1, 2, 3, 4};
    EXPECT_EQ(first->image().pixels[0].b, tileColour(first->key().quadKey).b);
    EXPECT_EQ(manager.currentQuadKeys().size(), shown.size());
}

TEST_F(MapManagerTest, PanningRequestsOnlyTheNewTilesAndRetiresTheOldAtTheClose) {
    locateAndView();
    KvGeoMapManager& manager = makeManager();
    ASSERT_TRUE(updateAndFill());
    const KvGeoTileSet old = manager.shownTiles();
    const size_t requestedBefore = tileRequests().size();

    // One tile and a half to the east, the new tiles held at the server.
    holdTiles(true);
    ASSERT_TRUE(dt::panView(kVp, KvGeVector3d(1.5 * tileWidth(manager), 0, 0)));
    manager.update();
    const KvGeoTileSet& now = manager.shownTiles();
    std::set<std::string> fresh, gone;
    for (const std::string& k : keysOf(now))
        if (!keysOf(old).count(k)) fresh.insert(k);
    for (const std::string& k : keysOf(old))
        if (!keysOf(now).count(k)) gone.insert(k);
    ASSERT_FALSE(fresh.empty());
    ASSERT_FALSE(gone.empty());
    EXPECT_EQ(keysOf(manager.retiredTiles()), gone);
    EXPECT_EQ(manager.pendingDownloads(), fresh.size());
    // The old picture stays meanwhile: the retired tiles keep their transients.
    std::set<const KvGiDrawable*> expected = drawablesOf(now);
    for (const KvGiDrawable* d : drawablesOf(manager.retiredTiles())) expected.insert(d);
    EXPECT_EQ(held(kKvGiMain), expected);

    ASSERT_TRUE(pumpUntil([&] { return gate().arrived() >= int(fresh.size()); }));
    gate().open();
    ASSERT_TRUE(pumpUntil([&] { return m_batches == 2; }));
    const std::vector<std::string> all = tileRequests();
    const std::set<std::string> requested(all.begin() + long(requestedBefore), all.end());
    EXPECT_EQ(requested, fresh);
    EXPECT_EQ(all.size() - requestedBefore, fresh.size());
    EXPECT_TRUE(manager.retiredTiles().empty());
    EXPECT_EQ(held(kKvGiMain), drawablesOf(manager.shownTiles()));

    // Back where it was: the pooled tiles draw at once, nothing is requested.
    ASSERT_TRUE(dt::panView(kVp, KvGeVector3d(-1.5 * tileWidth(manager), 0, 0)));
    manager.update();
    EXPECT_EQ(m_batches, 3);
    EXPECT_EQ(tileRequests().size(), all.size());
    EXPECT_EQ(keysOf(manager.shownTiles()), keysOf(old));
}

TEST_F(MapManagerTest, AFailedTileShowsTheBalloonOnceWhenTheBatchCloses) {
    locateAndView();
    KvGeoMapManager& manager = makeManager();
    std::set<std::string> keys;
    {
        KvGeoTileSet cover;
        ASSERT_TRUE(manager.computeRequiredTiles(cover));
        keys = keysOf(cover);
    }
    ASSERT_GT(keys.size(), 2u);
    const std::string bad = *keys.begin();
    tileAnswer(bad, testsupport::Answer(500, "down"));
    ASSERT_TRUE(updateAndFill());
    EXPECT_EQ(keysOf(manager.shownTiles()), keys);
    for (const KvGeoTileHandle& tile : manager.shownTiles())
        EXPECT_EQ(tile->hasImage(), std::string(tile->key().quadKey) != bad) << std::string(tile->key().quadKey);
    const std::vector<dt::BalloonRecord> balloons = onlineMapBalloons();
    ASSERT_EQ(balloons.size(), 1u);
    EXPECT_EQ(balloons[0].item, L"KvSbGeoTrayItem");
    EXPECT_EQ(dt::openBalloons().size(), 1u);

    // The next update takes the notice down and starts without the failure.
    tileAnswer(bad, testsupport::Answer(200, solidPng(256, 256, tileColour(bad)), "image/png"));
    ASSERT_TRUE(updateAndFill());
    EXPECT_TRUE(dt::openBalloons().empty());
    for (const KvGeoTileHandle& tile : manager.shownTiles()) EXPECT_TRUE(tile->hasImage());
}

TEST_F(MapManagerTest, AnInactiveManagerQueuesArrivalsAndDrawsThemWhenActivated) {
    locateAndView();
    KvGeoMapManager& manager = makeManager();
    manager.update();
    const size_t wanted = manager.pendingDownloads();
    ASSERT_GT(wanted, 0u);
    manager.setActive(false);
    ASSERT_TRUE(pumpUntil([&] { return manager.pendingDownloads() == 0; }));
    // The images went into their tiles, but nothing closed.
    EXPECT_EQ(manager.queuedTileCount(), wanted);
    for (const KvGeoTileHandle& tile : manager.shownTiles()) EXPECT_TRUE(tile->hasImage());
    EXPECT_EQ(m_batches, 0);
    EXPECT_TRUE(manager.displayUpdatePending());
    // An inactive manager neither updates nor resets.
    manager.update();
    manager.reset();
    EXPECT_FALSE(manager.shownTiles().empty());

    manager.setActive(true);
    const int displays = dt::displayUpdates();
    manager.flushQueuedTiles();
    EXPECT_EQ(m_batches, 1);
    EXPECT_EQ(manager.queuedTileCount(), 0u);
    EXPECT_FALSE(manager.displayUpdatePending());
    EXPECT_EQ(dt::displayUpdates(), displays + 1);
    for (const dt::TransientRecord& r : dt::transients(kVp))
        if (r.mode == kKvGiMain) {
            EXPECT_EQ(r.updates, 1);
        }
    manager.flushQueuedTiles();
    EXPECT_EQ(m_batches, 1);
}

// A filled map panned with its new tiles held at the server: the shown set holds tiles with
// images and tiles still pending, the retired set tiles with images. Then the manager goes,
// active, or inactive with another drawing current (whose viewports are not those that hold
// the transients).
class MidFlight : public MapManagerTest {
protected:
    void run(bool active) {
        locateAndView();
        KvDbDatabase* drawing = kvdbWorkingDatabase();
        KvGeoMapManager& manager = makeManager();
        ASSERT_TRUE(updateAndFill());
        holdTiles(true);
        ASSERT_TRUE(dt::panView(kVp, KvGeVector3d(1.5 * tileWidth(manager), 0, 0)));
        manager.update();
        ASSERT_GT(manager.pendingDownloads(), 0u);
        ASSERT_FALSE(manager.retiredTiles().empty());
        manager.setActive(active);
        KvApDocument* other = active ? nullptr : dt::newDocument(L"Other.dwg");
        ASSERT_EQ(other == nullptr, active);
        m_manager.reset();
        EXPECT_TRUE(dt::takeStaleTransients().empty());
        if (other) dt::closeDocument(other);
        ASSERT_EQ(kvdbWorkingDatabase(), drawing);
        EXPECT_TRUE(held(kKvGiMain).empty());
        EXPECT_TRUE(held(kKvGiDirectShortTerm).empty());
        // What was still on its way is dropped: no delivery reaches the destroyed manager.
        gate().open();
        EXPECT_TRUE(pumpUntil([&] { return dt::postedTaskCount() == 0; }));
    }
};

TEST_F(MidFlight, AnActiveManagerLeavesNoTransientBehind) { run(true); }
TEST_F(MidFlight, AnInactiveManagerLeavesNoTransientBehind) { run(false); }

TEST_F(MapManagerTest, ADeadMetadataServiceIsAskedAgainOnlyAfterTheRetryInterval) {
    locateAndView();
    failMetadata(true);
    KvGeoMapManager& manager = makeManager();
    manager.update();
    const int asked = metadataRequests();
    EXPECT_GT(asked, 0);
    ASSERT_EQ(onlineMapBalloons().size(), 1u);
    ASSERT_TRUE(dt::closeBalloon(3));
    EXPECT_TRUE(manager.shownTiles().empty());

    // View changes within the interval cost nothing and show nothing.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(dt::zoomView(kVp, 1.1));
        manager.update();
    }
    EXPECT_EQ(metadataRequests(), asked);
    EXPECT_TRUE(dt::openBalloons().empty());

    // After it, once per failure.
    manager.setProviderRetryInterval(std::chrono::milliseconds(0));
    manager.update();
    EXPECT_EQ(metadataRequests(), 2 * asked);
    EXPECT_EQ(onlineMapBalloons().size(), 1u);

    // Once the service answers, the map comes.
    failMetadata(false);
    ASSERT_TRUE(updateAndFill());
    EXPECT_FALSE(manager.shownTiles().empty());
    EXPECT_TRUE(dt::openBalloons().empty());
}

TEST_F(MapManagerTest, AViewNeedingTooManyTilesEmptiesTheMapWhenTheBatchCloses) {
    locateAndView();
    KvGeoMapManager& manager = makeManager();
    ASSERT_TRUE(updateAndFill());
    ASSERT_FALSE(held(kKvGiMain).empty());
    // A view twice as wide at the deepest level needs far more than 2,500 tiles.
    ASSERT_TRUE(dt::zoomView(kVp, 0.5));
    manager.setLODComputer(new FixedLOD(21));
    manager.update();
    EXPECT_EQ(m_batches, 2);
    EXPECT_TRUE(manager.shownTiles().empty());
    EXPECT_TRUE(manager.retiredTiles().empty());
    EXPECT_TRUE(held(kKvGiMain).empty());
    EXPECT_TRUE(manager.attributionTexts().empty());
    EXPECT_EQ(manager.currentLevel(), 21u);
}

TEST_F(MapManagerTest, TheOverlaysSitInTheBottomRightCornerOverTheMap) {
    // An 80 x 20 logo on an 800-pixel viewport: at (720, 20); the text ends where it begins.
    m_logoPng = solidPng(80, 20, KvGiPixelBGRA32{0, 0, 255, 255});
    locateAndView();
    KvGeoMapManager& manager = makeManager();
    ASSERT_EQ(dt::viewport(kVp)->pixelWidth(), 800);
    ASSERT_TRUE(updateAndFill());
    const KvGeoTransparentImage* logo = manager.logoDrawable();
    const KvGeoTransparentImage* text = manager.attributionDrawable();
    ASSERT_NE(logo, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(logo->position(), KvGePoint3d(720, 20, 0));
    const int tw = int(text->image().width), th = int(text->image().height);
    ASSERT_GT(tw, 0);
    EXPECT_EQ(text->position(), KvGePoint3d(720 - tw, (th + 20) / 2, 0));

    // Showing twice adds each once; hiding twice is harmless.
    manager.showOverlayImages();
    EXPECT_EQ(held(kKvGiDirectShortTerm).size(), 2u);
    manager.hideOverlayImages();
    manager.hideOverlayImages();
    EXPECT_TRUE(held(kKvGiDirectShortTerm).empty());
    manager.showOverlayImages();
    manager.positionOverlayImages();

    dt::Picture pic;
    ASSERT_TRUE(dt::renderViewport(kVp, pic));
    graphics_test::keepPicture(pic, "map_manager_overlays");
    // The logo's red in the corner, white text to its left, map colours elsewhere.
    EXPECT_TRUE(graphics_test::near(pic.at(pic.width - 1, pic.height - 1), graphics_test::kRed, 3));
    EXPECT_TRUE(graphics_test::near(pic.at(pic.width - 80, pic.height - 20), graphics_test::kRed, 3));
    int white = 0;
    for (int y = pic.height - 20; y < pic.height; ++y)
        for (int x = pic.width - 80 - tw; x < pic.width - 80; ++x)
            if (graphics_test::near(pic.at(x, y), graphics_test::Rgb{255, 255, 255}, 30)) ++white;
    EXPECT_GT(white, 20);
}

// The overlays by their pixels, in a small window and a large one: the logo fills the
// bottom-right corner, the attribution text's letters end left of it, by less than the image's
// padding and trailing space, and sit on the logo's vertical middle.
TEST_F(MapManagerTest, TheAttributionTextEndsWhereTheLogoBeginsAtEveryWindowSize) {
    m_logoPng = solidPng(80, 20, KvGiPixelBGRA32{0, 0, 255, 255});
    ASSERT_FALSE(locate(2.2945, 48.8584).isNull());
    for (const auto& [width, height] : {std::pair{800, 600}, std::pair{1920, 1080}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        dt::setDrawingWindowSize(width, height);
        KvViewData view;
        view.target = KvGePoint3d(1000, 2000, 0);
        view.height = height * 0.7;
        ASSERT_TRUE(dt::setView(kVp, view));
        KvGeoMapManager& manager = makeManager();
        ASSERT_TRUE(updateAndFill());
        dt::Picture pic;
        ASSERT_TRUE(dt::renderViewport(kVp, pic));
        graphics_test::keepPicture(pic, "map_manager_overlays_" + std::to_string(width));
        ASSERT_EQ(pic.width, width);
        ASSERT_EQ(pic.height, height);
        const int logoLeft = width - 80, logoTop = height - 20;
        for (const auto& [x, y] : {std::pair{logoLeft, logoTop}, std::pair{width - 1, height - 1},
                                   std::pair{logoLeft, height - 1}, std::pair{width - 1, logoTop}})
            EXPECT_TRUE(graphics_test::near(pic.at(x, y), graphics_test::kRed, 3)) << x << "," << y;
        EXPECT_FALSE(graphics_test::near(pic.at(logoLeft - 1, height - 1), graphics_test::kRed, 3));
        EXPECT_FALSE(graphics_test::near(pic.at(width - 1, logoTop - 1), graphics_test::kRed, 3));

        // The text's white letters (their pure white cores: a light tile must not count) in the
        // rows around the logo.
        const int tw = int(manager.attributionDrawable()->image().width);
        int right = -1, top = height, bottom = -1;
        for (int y = height - 40; y < height; ++y)
            for (int x = logoLeft - tw - 20; x < width; ++x)
                if (graphics_test::near(pic.at(x, y), graphics_test::Rgb{255, 255, 255}, 8)) {
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        ASSERT_GE(right, 0) << "the text is drawn";
        EXPECT_LT(right, logoLeft) << "not under the logo";
        EXPECT_GT(right, logoLeft - 16) << "but next to it";
        EXPECT_NEAR((top + bottom) / 2.0, (logoTop + height - 1) / 2.0, 2.5);
        m_manager.reset();
    }
}

TEST_F(MapManagerTest, ALayoutSwitchParksTheTilesAndBringsThemBack) {
    locateAndView();
    KvGeoMapManager& manager = makeManager();
    // Nothing parked: only the overlays and the force flag.
    manager.setForceFlag(false);
    manager.resumeAfterLayoutSwitch();
    EXPECT_TRUE(manager.forceFlag());
    EXPECT_TRUE(manager.shownTiles().empty());

    ASSERT_TRUE(updateAndFill());
    const KvGeoTileSet shown = manager.shownTiles();
    manager.suspendForLayoutSwitch();
    EXPECT_TRUE(manager.shownTiles().empty());
    EXPECT_EQ(manager.parkedTiles(), shown);
    EXPECT_TRUE(held(kKvGiMain).empty());
    EXPECT_TRUE(held(kKvGiDirectShortTerm).empty());
    // No batch closes while parked.
    manager.onDownloadsFinished();
    EXPECT_EQ(m_batches, 1);
    EXPECT_TRUE(manager.displayUpdatePending());

    manager.setForceFlag(false);
    manager.resumeAfterLayoutSwitch();
    EXPECT_EQ(manager.shownTiles(), shown);
    EXPECT_TRUE(manager.parkedTiles().empty());
    EXPECT_EQ(held(kKvGiMain), drawablesOf(shown));
    EXPECT_EQ(held(kKvGiDirectShortTerm).size(), 2u);
    EXPECT_TRUE(manager.forceFlag());

    // An update while parked shows tiles of its own; resuming drops them with their
    // transients.
    const double width = tileWidth(manager);
    manager.suspendForLayoutSwitch();
    ASSERT_TRUE(dt::panView(kVp, KvGeVector3d(3 * width, 0, 0)));
    manager.update();
    ASSERT_TRUE(pumpUntil([&] { return manager.pendingDownloads() == 0; }));
    manager.resumeAfterLayoutSwitch();
    EXPECT_EQ(manager.shownTiles(), shown);
    EXPECT_EQ(held(kKvGiMain), drawablesOf(shown));
}

// Tiles hold their corners; those that go on drawing after the drawing moved (retired ones
// until the batch closes, parked ones brought back) lie where it is now.
TEST_F(MapManagerTest, TilesThatGoOnDrawingAfterTheDrawingMovedLieWhereItIsNow) {
    locateAndView();
    KvGeoMapManager& manager = makeManager();
    ASSERT_TRUE(updateAndFill());
    auto west = [](const KvGeoTileHandle& tile) {
        KvDbExtents e;
        EXPECT_EQ(tile->getExtents(e), Drxl::eOk);
        return e.minPoint().x;
    };
    auto moveDrawing = [](double dx) {
        KvDbObjectPointer<KvDbGeoData> geo(kvdbWorkingDatabase()->geoDataObjectId(), KvDb::kForWrite);
        ASSERT_TRUE(geo);
        ASSERT_EQ(geo->setDesignPoint(geo->designPoint() + KvGeVector3d(dx, 0, 0)), Drxl::eOk);
    };
    std::map<KvGeoTileKey, double> before;
    for (const KvGeoTileHandle& tile : manager.shownTiles()) before[tile->key()] = west(tile);

    manager.suspendForLayoutSwitch();
    moveDrawing(1000);
    manager.resumeAfterLayoutSwitch();
    ASSERT_FALSE(manager.shownTiles().empty());
    for (const KvGeoTileHandle& tile : manager.shownTiles()) EXPECT_NEAR(west(tile) - before[tile->key()], 1000, 1e-6);

    // The view stays: the tiles that no longer cover it retire, and draw until the batch
    // closes where the drawing is now.
    moveDrawing(1000);
    manager.update();
    ASSERT_FALSE(manager.retiredTiles().empty());
    for (const KvGeoTileHandle& tile : manager.retiredTiles()) EXPECT_NEAR(west(tile) - before[tile->key()], 2000, 1e-6);
    ASSERT_TRUE(pumpUntil([&] { return manager.pendingDownloads() == 0; }));
}

TEST_F(MapManagerTest, WhileBlockEditingTheMapAndItsOverlaysStayHidden) {
    locateAndView();
    KvGeoMapManager& manager = makeManager();
    ASSERT_TRUE(updateAndFill());
    KvGeoDocInfo::get(kvCurDoc())->blockEditing = true;
    manager.update();
    EXPECT_EQ(m_batches, 2);
    EXPECT_TRUE(manager.shownTiles().empty());
    EXPECT_TRUE(held(kKvGiMain).empty());
    EXPECT_TRUE(held(kKvGiDirectShortTerm).empty());
    EXPECT_FALSE(manager.overlaysShown());

    // Entering the block editor resets it: the overlays go too.
    manager.reset();
    EXPECT_EQ(manager.logoDrawable(), nullptr);
    EXPECT_EQ(manager.attributionDrawable(), nullptr);
    KvGeoDocInfo::get(kvCurDoc())->blockEditing = false;
    ASSERT_TRUE(updateAndFill());
    EXPECT_FALSE(manager.shownTiles().empty());
    EXPECT_TRUE(manager.overlaysShown());
}

TEST_F(MapManagerTest, DownloadCompletedCallbacksRunInIdOrderAndMayRemoveEachOther) {
    locateAndView();
    KvGeoMapManager& manager = makeManager();  // its own counter is callback 1
    std::vector<int> calls;
    const int32_t second = manager.registerDownloadCompletedReactor([&] { calls.push_back(2); });
    int32_t third = 0;
    EXPECT_EQ(second, 2);
    manager.removeDownloadCompletedReactor(second);
    int32_t added = 0;
    // The first time, it removes the callback after it and registers one that takes its id.
    const int32_t again = manager.registerDownloadCompletedReactor([&] {
        calls.push_back(2);
        if (added) return;
        manager.removeDownloadCompletedReactor(third);
        added = manager.registerDownloadCompletedReactor([&] { calls.push_back(9); });
    });
    EXPECT_EQ(again, 2);
    third = manager.registerDownloadCompletedReactor([&] { calls.push_back(3); });
    EXPECT_EQ(third, 3);
    manager.onDownloadsFinished();
    // The one added during the walk waits for the next batch; the removed one never ran.
    EXPECT_EQ(calls, (std::vector<int>{2}));
    EXPECT_EQ(added, third);
    EXPECT_EQ(m_batches, 1);
    manager.onDownloadsFinished();
    EXPECT_EQ(calls, (std::vector<int>{2, 2, 9}));

    // Ids: 1, 3 registered give 4; with only 1 left, 2.
    KvGeoMapManager ids(dt::viewport(kVp), m_downloads.get());
    EXPECT_EQ(ids.registerDownloadCompletedReactor([] {}), 1);
    EXPECT_EQ(ids.registerDownloadCompletedReactor([] {}), 2);
    EXPECT_EQ(ids.registerDownloadCompletedReactor([] {}), 3);
    ids.removeDownloadCompletedReactor(2);
    EXPECT_EQ(ids.registerDownloadCompletedReactor([] {}), 4);
    ids.removeDownloadCompletedReactor(3);
    ids.removeDownloadCompletedReactor(4);
    EXPECT_EQ(ids.registerDownloadCompletedReactor([] {}), 2);

    // A callback that destroys its manager ends the walk.
    bool later = false;
    m_manager->registerDownloadCompletedReactor([&] { m_manager.reset(); });
    m_manager->registerDownloadCompletedReactor([&] { later = true; });
    m_manager->onDownloadsFinished();
    EXPECT_EQ(m_manager, nullptr);
    EXPECT_FALSE(later);
}

}  // namespace
