// The object enabler has the editor reactor recapture a map image (as the update command and a
// change of the object's type or resolution do): at the object's level moved by the offset the
// object enabler gives, or at the level that suits the current viewport when asked to
// optimise or when the region is too large for the object's level. Failures print their
// message and leave the object as it was. Over the real tile pipeline, against a loopback
// service of the test's own (one colour a tile) and against the sample imagery service.

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "doc_reactors_fixture.h"
#include "draxel/geo_map.h"
#include "draxel/rx.h"
#include "draxel/wait_cursor.h"
#include "draxel_testing/map_images.h"
#include "draxel_testing/web_services.h"
#include "livemap/reactor_fixture.h"
#include "livemap/access_gate.h"
#include "livemap/geo_data_access.h"
#include "livemap/tile_system.h"
#include "livemap/map_manager_fixture.h"
#include "support/tile_blocks.h"
#include "tiles/pipeline/tile_disk_cache.h"
#include "util/module/module_strings.h"
#include "util/host/viewport_helpers.h"

namespace dt = draxel_testing;

namespace {

constexpr double kLatitude = 48.8584, kLongitude = 2.2945;

KvString message(unsigned id) { return loadResourceString(id); }

// The tile pixels over one drawing unit at a level, at the drawing's design point.
double tileDensity(unsigned level) {
    KvDbObjectPointer<KvDbGeoData> geo;
    if (!openGeoDataForRead(kvdbWorkingDatabase(), geo)) return 0;
    uint64_t px = 0, py = 0;
    latLongToPixelXY(kLatitude, kLongitude, level, px, py);
    KvArray<KvGePoint3d> tile;
    if (!tileCornersInDrawing(*geo.object(), uint32_t(pixelToTileXY(px)), uint32_t(pixelToTileXY(py)), level,
                              kGeoTileSize, tile))
        return 0;
    return kGeoTileSize / (tile[1] - tile[0]).length();
}

// Metres a pixel at the latitude for a level of the tile system.
double levelResolution(unsigned level) {
    return std::cos(kLatitude * M_PI / 180) * 2 * M_PI * 6378137 / (256.0 * std::pow(2.0, level));
}

// The object as the update leaves it.
struct MapState {
    const KvGiPixelBGRA32* pixels = nullptr;
    uint32_t width = 0, height = 0;
    unsigned lod = 0;
    KvGeoMapResolution resolution = kResolutionOptimal;
    KvArray<KvGePoint3d> boundary;
    bool operator==(const MapState&) const = default;
};
MapState stateOf(KvDbObjectId id) {
    KvDbObjectPointer<KvDbGeoMap> map(id, KvDb::kForRead);
    if (!map) return {};
    const GeoMapImp& imp = *map->imp();
    return {imp.image().pixels, imp.image().width, imp.image().height, map->LOD(), map->resolution(), imp.boundary()};
}

// A loopback service whose tiles are one colour each, with the web services, the user signed
// in and "EXPERT" 5, and the editor reactor as the object enabler's geo event reactor.
class MapImageUpdateTest : public mapmanager_test::MapManagerTest {
protected:
    void SetUp() override {
        mapmanager_test::MapManagerTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(kvrxLoadModule(L"KvQuillon.pgx", false));
        dt::setSignedIn(true);
        dt::setSysVar(L"EXPERT", KvResBuf::ofShort(5));
        resetAccessGate();
        KvGeoEventReactorMgr::setGeoEventReactor(&KvGeoEditorReactor::instance());
    }
    void TearDown() override {
        KvGeoEventReactorMgr::setGeoEventReactor(nullptr);
        mapmanager_test::MapManagerTest::TearDown();
    }

    // Updates as the object enabler does; the transcript then holds only what it printed.
    int update(KvDbObjectId id, int optimise) {
        dt::clearTranscript();
        m_seenBefore = m_server.requests().size();
        return dt::requestMapImageUpdate(id, optimise).answer;
    }
    // The quad keys of the tiles asked for since the last update began, in order.
    std::vector<std::string> updateRequests() {
        const std::vector<std::string> all = tileRequests();
        size_t tilesBefore = 0;
        const std::vector<testsupport::SeenRequest> seen = m_server.requests();
        for (size_t i = 0; i < m_seenBefore && i < seen.size(); ++i)
            tilesBefore += seen[i].path.rfind(mapmanager_test::kTilePrefix, 0) == 0;
        return std::vector<std::string>(all.begin() + std::ptrdiff_t(tilesBefore), all.end());
    }
    std::set<size_t> requestedLevels() {
        std::set<size_t> levels;
        for (const std::string& key : updateRequests()) levels.insert(key.size());
        return levels;
    }
    size_t m_seenBefore = 0;
    // The view looks down at the design point a little coarser than a pixel of the level, so
    // that the level suits it; answers the ground region it shows.
    KvArray<KvGePoint3d> viewSuitedTo(unsigned level) {
        KvViewData view;
        view.target = KvGePoint3d(1000, 2000, 0);
        view.height = dt::viewport(mapmanager_test::kVp)->pixelHeight() * levelResolution(level) * 1.1;
        EXPECT_TRUE(dt::setView(mapmanager_test::kVp, view));
        KvDbObjectPointer<KvDbGeoData> geo;
        EXPECT_TRUE(openGeoDataForRead(kvdbWorkingDatabase(), geo));
        KvArray<KvGePoint3d> region;
        viewRegionOnGeoPlane(dt::viewport(mapmanager_test::kVp), geo.object(), region);
        return region;
    }
};

TEST_F(MapImageUpdateTest, ABoundaryOfOtherThanFourCornersFailsWith2646) {
    ASSERT_FALSE(locate(kLongitude, kLatitude).isNull());
    const KvArray<KvGePoint3d> block = testsupport::tileBlock(kLatitude, kLongitude, 18, 2, 2);
    ASSERT_EQ(block.size(), 4u);
    // Three corners close into 4 vertices, five into 6.
    KvArray<KvGePoint3d> five = block;
    five.push_back(block[0] + (block[1] - block[0]) * 0.5 - (block[3] - block[0]) * 0.2);
    for (const KvArray<KvGePoint3d>& corners : {KvArray<KvGePoint3d>(block.begin(), block.begin() + 3), five}) {
        const KvDbObjectId id = dt::addMapImage(kAerial, kResolutionOptimal, 18, corners);
        ASSERT_FALSE(id.isNull());
        const MapState before = stateOf(id);
        ASSERT_EQ(before.boundary.size(), corners.size() + 1);
        EXPECT_EQ(update(id, 0), 0) << corners.size() << " corners";
        EXPECT_EQ(dt::transcript(), message(2646));
        EXPECT_TRUE(stateOf(id) == before);
        EXPECT_TRUE(updateRequests().empty());
        EXPECT_FALSE(kvedIsWaitCursorShown());
    }
}

TEST_F(MapImageUpdateTest, RefusedChecksPrintTheirReason) {
    const KvArray<KvGePoint3d> square{KvGePoint3d(0, 0, 0), KvGePoint3d(100, 0, 0), KvGePoint3d(100, 100, 0),
                                      KvGePoint3d(0, 100, 0)};
    const KvDbObjectId id = dt::addMapImage(kAerial, kResolutionOptimal, 18, square);
    EXPECT_EQ(update(id, 0), 0) << "a drawing without a location";
    EXPECT_EQ(dt::transcript(), message(2468));
    EXPECT_FALSE(KvGeoEditorReactor::instance().canUpdateMapImage(false));

    ASSERT_FALSE(locate(kLongitude, kLatitude).isNull());
    EXPECT_TRUE(KvGeoEditorReactor::instance().canUpdateMapImage(true));
    // The host stops offering online services.
    dt::setCloudSupported(false);
    EXPECT_EQ(update(id, 0), 0);
    EXPECT_EQ(dt::transcript(), message(2467));
    dt::clearTranscript();
    EXPECT_FALSE(KvGeoEditorReactor::instance().canUpdateMapImage(false));
    EXPECT_TRUE(dt::transcript().empty());
    dt::setCloudSupported(true);
    EXPECT_TRUE(KvGeoEditorReactor::instance().canUpdateMapImage(false));
    int flag = 0;
    EXPECT_FALSE(KvGeoEditorReactor::instance().onMapImageUpdate(nullptr, 0, kAerial, &flag));
    EXPECT_TRUE(tileRequests().empty());
}

TEST_F(MapImageUpdateTest, TheObjectsLevelMovedByTheOffsetAndAFailedTileChangesNothing) {
    ASSERT_FALSE(locate(kLongitude, kLatitude).isNull());
    // A finer resolution is one level more: the object at 16 is taken at 17.
    const KvArray<KvGePoint3d> block = testsupport::tileBlock(kLatitude, kLongitude, 17, 2, 2);
    const KvDbObjectId id = dt::addMapImage(kAerial, kResolutionFine, 16, block);
    ASSERT_EQ(update(id, 0), 1);
    EXPECT_TRUE(dt::transcript().empty());
    EXPECT_EQ(requestedLevels(), std::set<size_t>{17});
    const std::vector<std::string> keys = updateRequests();
    ASSERT_EQ(keys.size(), 4u);
    const MapState after = stateOf(id);
    EXPECT_EQ(after.lod, 16u);
    EXPECT_EQ(after.resolution, kResolutionFine);
    ASSERT_NE(after.pixels, nullptr);
    const double density = tileDensity(17);
    // The capture takes its density from a tile's box, which the grid's convergence widens
    // by about 1 % here.
    EXPECT_NEAR(after.width, (block[1] - block[0]).length() * density, after.width * 0.015);
    EXPECT_NEAR(after.height, (block[3] - block[0]).length() * density, after.height * 0.015);

    // A tile the server fails: the time-out message, then the failure; the image stays.
    tileAnswer(keys[1], testsupport::Answer(500, ""));
    destroyTileDiskCache();
    EXPECT_EQ(update(id, 0), 0);
    EXPECT_EQ(dt::transcript(), message(2644) + message(2646));
    EXPECT_TRUE(stateOf(id) == after);
    EXPECT_FALSE(kvedIsWaitCursorShown());
}

TEST_F(MapImageUpdateTest, OptimisingCapturesOnceAtTheLevelThatSuitsTheViewAndKeepsIt) {
    ASSERT_FALSE(locate(kLongitude, kLatitude).isNull());
    const KvArray<KvGePoint3d> region = viewSuitedTo(15);
    ASSERT_EQ(region.size(), 4u);
    const KvDbObjectId id = dt::addMapImage(kAerial, kResolutionFine, 17, region);
    ASSERT_EQ(update(id, 1), 1);
    EXPECT_TRUE(dt::transcript().empty());
    EXPECT_EQ(requestedLevels(), std::set<size_t>{15}) << "one capture, at the optimal level";
    const MapState after = stateOf(id);
    EXPECT_EQ(after.lod, 15u);
    EXPECT_EQ(after.resolution, kResolutionOptimal) << "the object enabler takes the optimal resolution";
    EXPECT_NEAR(after.width, (region[1] - region[0]).length() * tileDensity(15), after.width * 0.015);
}

TEST_F(MapImageUpdateTest, TooManyTilesAtTheObjectsLevelFallsBackToTheOptimalOne) {
    ASSERT_FALSE(locate(kLongitude, kLatitude).isNull());
    // The view's ground at level 20 needs thousands of tiles.
    const KvArray<KvGePoint3d> region = viewSuitedTo(15);
    const KvDbObjectId id = dt::addMapImage(kAerial, kResolutionOptimal, 20, region);
    ASSERT_EQ(update(id, 0), 1);
    EXPECT_EQ(dt::transcript(), message(2663));
    EXPECT_EQ(requestedLevels(), std::set<size_t>{15}) << "nothing was fetched at level 20";
    EXPECT_EQ(stateOf(id).lod, 15u);

    // The reactor tells the caller that the optimal level was taken.
    KvDbObjectPointer<KvDbGeoMap> map(id, KvDb::kForWrite);
    ASSERT_TRUE(map);
    map->imp()->setLOD(20);
    int flag = 0;
    dt::clearTranscript();
    EXPECT_TRUE(KvGeoEditorReactor::instance().onMapImageUpdate(map.object(), 0, kAerial, &flag));
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(map->LOD(), 15u);
}

// Against the sample imagery service: the object's picture is replaced by the map of its
// region, drawn on its boundary; a finer resolution recaptures it with twice the pixels.
class SampleMapImageUpdateTest : public reactor_test::ReactorTest {
protected:
    void SetUp() override {
        reactor_test::ReactorTest::SetUp();
        if (HasFatalFailure()) return;
        KvGeoEventReactorMgr::setGeoEventReactor(&KvGeoEditorReactor::instance());
    }
    void TearDown() override {
        KvGeoEventReactorMgr::setGeoEventReactor(nullptr);
        reactor_test::ReactorTest::TearDown();
    }
};

TEST_F(SampleMapImageUpdateTest, TheRecapturedImageCoversTheObjectsRegion) {
    ASSERT_EQ(dt::geolocate(kLatitude, kLongitude, L"EPSG:32631"), Drxl::eOk);
    const KvArray<KvGePoint3d> region{KvGePoint3d(-250, -180, 0), KvGePoint3d(250, -180, 0), KvGePoint3d(250, 180, 0),
                                      KvGePoint3d(-250, 180, 0)};
    const KvDbObjectId id = dt::addMapImage(kAerial, kResolutionOptimal, 17, region);
    ASSERT_FALSE(id.isNull());
    dt::clearTranscript();
    ASSERT_EQ(dt::requestMapImageUpdate(id, 0).answer, 1) << dt::transcript();

    auto check = [&](unsigned level, const char* picture) {
        KvDbObjectPointer<KvDbGeoMap> map(id, KvDb::kForRead);
        ASSERT_TRUE(map);
        const GeoMapImp& imp = *map->imp();
        ASSERT_NE(imp.image().pixels, nullptr);
        const double density = tileDensity(level);
        EXPECT_NEAR(imp.image().width, 500 * density, 500 * density * 0.015) << level;
        EXPECT_NEAR(imp.image().height, 360 * density, 360 * density * 0.015) << level;
        // On the region's box, and clipped to the region.
        EXPECT_LT((imp.origin() - region[0]).length(), 1e-6);
        EXPECT_LT((imp.widthVector() - KvGeVector3d(500, 0, 0)).length(), 1e-6);
        EXPECT_LT((imp.heightVector() - KvGeVector3d(0, 360, 0)).length(), 1e-6);
        KvArray<KvGePoint3d> closed = region;
        closed.push_back(region[0]);
        EXPECT_EQ(imp.boundary(), closed);
        EXPECT_EQ(map->LOD(), 17u);

        KvViewData view;
        view.height = 420;
        ASSERT_TRUE(dt::setView(reactor_test::kVp, view));
        dt::Picture pic;
        ASSERT_TRUE(dt::renderViewport(reactor_test::kVp, pic));
        graphics_test::keepPicture(pic, picture);
        // What the viewport shows inside the region is the image; outside it, the background.
        const KvGiImageBGRA32& image = imp.image();
        double drawn = 0;
        int samples = 0;
        for (int j = 1; j < 12; ++j) {
            for (int i = 1; i < 12; ++i) {
                const double s = i / 12.0, t = j / 12.0;
                const KvGePoint3d p = region[0] + KvGeVector3d(500 * s, 360 * t, 0);
                const KvGePoint2d at = graphics_test::pixelOf(reactor_test::kVp, p);
                const KvGiPixelBGRA32& want =
                    image.pixels[size_t((1 - t) * image.height) * image.width + size_t(s * image.width)];
                const KvGiPixelBGRA32& got = pic.at(int(at.x), int(at.y));
                drawn += (std::abs(want.r - got.r) + std::abs(want.g - got.g) + std::abs(want.b - got.b)) / 3.0;
                ++samples;
            }
        }
        EXPECT_LT(drawn / samples, 15);
        const KvGePoint2d outside = graphics_test::pixelOf(reactor_test::kVp, region[0] - KvGeVector3d(5, 5, 0));
        EXPECT_TRUE(graphics_test::near(pic.at(int(outside.x), int(outside.y)),
                                        graphics_test::rgbOf(dt::modelBackground()), 3));
    };
    check(17, "map_image_recaptured");

    // The object enabler recaptures on a change of resolution: one level finer.
    {
        KvDbObjectPointer<KvDbGeoMap> map(id, KvDb::kForWrite);
        ASSERT_TRUE(map);
        const KvGiPixelBGRA32* earlier = map->imp()->image().pixels;
        ASSERT_EQ(map->setResolution(kResolutionFine), Drxl::eOk);
        EXPECT_NE(map->imp()->image().pixels, earlier);
    }
    check(18, "map_image_recaptured_finer");
}

}  // namespace
