// The capture's answers against a loopback imagery service of the test's own, with the real
// pipeline: bad input, too many tiles and an image larger than the host's images answer before
// any download, a failed tile leaves the object as it was, and the logo band and the
// attribution texts land where the level, the logo and the map type put them.

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "capture_fixture.h"
#include "draxel/db_extents.h"
#include "draxel_testing/progress_testing.h"
#include "livemap/map_manager_fixture.h"
#include "mapimage/map_image_capture.h"

using namespace mapcapture_test;
using mapmanager_test::solidPng;
namespace dt = draxel_testing;

namespace {

constexpr double kLatitude = 48.8584, kLongitude = 2.2945;

class CaptureTest : public mapmanager_test::MapManagerTest {
protected:
    void SetUp() override {
        mapmanager_test::MapManagerTest::SetUp();
        dt::clearProgressMeters();
    }
    KvGeoCaptureStatus capture(const KvArray<KvGePoint3d>& region, unsigned level, int offset = 0,
                               KvGeoMapType type = kAerial) {
        return captureGeoMapImage(&m_map, kvdbWorkingDatabase(), region, type, level, offset);
    }
    KvDbGeoMap m_map{kAerial, kResolutionOptimal, 18};
};

// What the object holds, to see that a failure leaves it alone.
struct Snapshot {
    explicit Snapshot(const KvDbGeoMap& map)
        : pixels(map.imp()->image().pixels),
          boundary(map.imp()->boundary()),
          texts(map.imp()->attributions()),
          position(map.imp()->attributionPosition()),
          height(map.imp()->attributionHeight()) {}
    bool operator==(const Snapshot&) const = default;
    const KvGiPixelBGRA32* pixels;
    KvArray<KvGePoint3d> boundary;
    KvArray<KvString> texts;
    KvGePoint3d position;
    double height;
};

void giveEarlierPicture(KvDbGeoMap& map) {
    map.imp()->setImage(KvGiImageBGRA32(new KvGiPixelBGRA32[4], 2, 2), KvGePoint3d(1, 2, 0), KvGeVector3d(5, 0, 0),
                        KvGeVector3d(0, 5, 0));
    map.imp()->setBoundary({KvGePoint3d(1, 2, 0), KvGePoint3d(6, 2, 0), KvGePoint3d(6, 7, 0), KvGePoint3d(1, 7, 0)});
    const KvArray<KvString> texts{L"earlier"};
    map.imp()->setAttributions(&texts, KvGePoint3d(3, 3, 0), KvCmColor{1, 2, 3}, 0.5);
}

TEST(MapImagePixelSize, WholePixelsWithinTheHostsImages) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        double w, h;
        bool ok;
        uint32_t pw, ph;
    };
    const Case cases[] = {
        {100.7, 50.2, true, 100, 50},
        {0.5, 2, true, 200, 800},           // the smaller side becomes 200
        {0.00001, 0.00001, true, 200, 200},
        {8192.9, 10, true, 8192, 10},
        {0, 5, false, 0, 0},
        {5, 0.0000005, false, 0, 0},         // within 0.000001 of zero
        {-3, 5, false, 0, 0},
        {nan, 5, false, 0, 0},
        {5, inf, false, 0, 0},
        {8193, 10, false, 0, 0},             // more than the host's images hold
        {10, 1e30, false, 0, 0},             // beyond the unsigned range
        {0.5, 100, false, 0, 0},             // scaled up to 200 x 40,000
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        uint32_t pw = 7, ph = 7;
        EXPECT_EQ(mapImagePixelSize(c.w, c.h, pw, ph), c.ok);
        if (c.ok) {
            EXPECT_EQ(pw, c.pw);
            EXPECT_EQ(ph, c.ph);
        }
    }
}

TEST_F(CaptureTest, BadInputAnswersBeforeAnyDownload) {
    // A drawing without a location first, then located.
    const KvArray<KvGePoint3d> square{KvGePoint3d(0, 0, 0), KvGePoint3d(10, 0, 0), KvGePoint3d(10, 10, 0),
                                      KvGePoint3d(0, 10, 0)};
    EXPECT_EQ(capture(square, 18), kCaptureNoGeoData);
    EXPECT_EQ(captureGeoMapImage(nullptr, kvdbWorkingDatabase(), square, kAerial, 18, 0), kCaptureNoMapObject);
    ASSERT_FALSE(locate(kLongitude, kLatitude).isNull());
    const KvArray<KvGePoint3d> block = tileBlock(kLatitude, kLongitude, 18, 2, 2);
    const KvArray<KvGePoint3d> three(block.begin(), block.begin() + 3);
    KvArray<KvGePoint3d> five = block;
    five.push_back(block[0]);
    EXPECT_EQ(capture(three, 18), kCaptureInvalidInput);
    EXPECT_EQ(capture(five, 18), kCaptureInvalidInput);
    EXPECT_EQ(capture({}, 18), kCaptureInvalidInput);
    EXPECT_EQ(captureGeoMapImage(&m_map, nullptr, block, kAerial, 18, 0), kCaptureNoProvider);
    // Far outside the drawing's coordinate system (zone 31 spans 0 to 6 degrees east).
    const KvArray<KvGePoint3d> away{KvGePoint3d(9e6, 1e6, 0), KvGePoint3d(9.1e6, 1e6, 0), KvGePoint3d(9.1e6, 1.1e6, 0),
                                    KvGePoint3d(9e6, 1.1e6, 0)};
    EXPECT_EQ(capture(away, 18), kCaptureNoTiles);
    // 41 x 61 = 2,501 tiles.
    EXPECT_EQ(capture(tileBlock(kLatitude, kLongitude, 18, 41, 61, -20, -30), 18), kCaptureTooManyTiles);

    EXPECT_TRUE(tileRequests().empty());
    EXPECT_TRUE(dt::progressMeters().empty());
    EXPECT_EQ(m_map.imp()->image().pixels, nullptr);
    EXPECT_TRUE(m_map.imp()->boundary().empty());
}

TEST_F(CaptureTest, AFailedTileAnswersThreeAndLeavesTheObjectAsItWas) {
    ASSERT_FALSE(locate(kLongitude, kLatitude).isNull());
    const KvArray<KvGePoint3d> block = tileBlock(kLatitude, kLongitude, 18, 2, 2);
    ASSERT_EQ(capture(block, 18), kCaptureOk);
    const std::vector<std::string> keys = tileRequests();
    ASSERT_EQ(keys.size(), 4u);

    giveEarlierPicture(m_map);
    const Snapshot before(m_map);
    dt::clearProgressMeters();
    tileAnswer(keys[1], testsupport::Answer(500, ""));
    destroyTileDiskCache();
    EXPECT_EQ(capture(block, 18), kCaptureImagesMissing);
    EXPECT_TRUE(Snapshot(m_map) == before);
    // The meter was started with the tile count and stopped with the capture.
    const std::vector<dt::ProgressMeterRecord> meters = dt::progressMeters();
    ASSERT_EQ(meters.size(), 1u);
    EXPECT_EQ(meters[0].limit, 4);
    EXPECT_EQ(meters[0].text, L"Downloading...");
    EXPECT_TRUE(meters[0].started);
    EXPECT_TRUE(meters[0].stopped);
    EXPECT_TRUE(meters[0].deleted);
}

TEST_F(CaptureTest, ATileServiceThatHoldsItsAnswerEndsTheCaptureAtTheStallLimit) {
    ASSERT_FALSE(locate(kLongitude, kLatitude).isNull());
    const KvArray<KvGePoint3d> block = tileBlock(kLatitude, kLongitude, 18, 2, 2);
    ASSERT_EQ(capture(block, 18), kCaptureOk);
    const std::vector<std::string> keys = tileRequests();
    ASSERT_EQ(keys.size(), 4u);

    tilepipeline::setSetting(L"NetworkTimeout", 1000u);
    tileAnswer(keys[2], testsupport::Answer(200, "").withDelay(60000));
    destroyTileDiskCache();
    const auto began = std::chrono::steady_clock::now();
    // The transfer's stall limit ends the wait with the failure, not the wait's own minute.
    EXPECT_EQ(capture(block, 18), kCaptureImagesMissing);
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(30));
}

TEST_F(CaptureTest, AnImageLargerThanTheHostsImagesAnswersFiveBeforeAnyDownload) {
    ASSERT_FALSE(locate(kLongitude, kLatitude).isNull());
    // A region's box at the tiles' own density, some 8,650 pixels wide, and 50 x 50 tiles
    // (12,800 pixels, within the tile limit); and a strip 34 tiles long along the diagonal,
    // whose box fits: its logo band, sized along its sides, does not.
    const KvArray<KvGePoint3d> wide = tileBlock(kLatitude, kLongitude, 18, 34, 1, -17, 0);
    const KvArray<KvGePoint3d> square = tileBlock(kLatitude, kLongitude, 18, 50, 50, -25, -25);
    const KvGePoint3d c = square[0] + (square[2] - square[0]) / 2;
    const double tile = (wide[1] - wide[0]).length() / 34;
    const KvGeVector3d along = KvGeVector3d(1, 1, 0).normal() * (tile * 34), across = KvGeVector3d(-1, 1, 0).normal() * tile;
    const KvArray<KvGePoint3d> diagonal{c - along / 2, c + along / 2, c + along / 2 + across, c - along / 2 + across};
    struct Case {
        const char* name;
        const KvArray<KvGePoint3d>& region;
        bool logo;
    };
    const Case cases[] = {{"wide, logo", wide, true}, {"wide", wide, false}, {"50 x 50", square, true},
                          {"diagonal strip, logo", diagonal, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        KvGeoMapProviderRegistry::destroy();
        KvGeoMapProviderRegistry::create();
        m_logoPng = k.logo ? solidPng(60, 20, KvGiPixelBGRA32{0, 0, 255, 255}) : std::string();
        KvDbGeoMap map(kAerial, kResolutionOptimal, 18);
        giveEarlierPicture(map);
        const Snapshot before(map);
        dt::clearProgressMeters();
        EXPECT_EQ(captureGeoMapImage(&map, kvdbWorkingDatabase(), k.region, kAerial, 18, 0), kCaptureRenderFailed);
        EXPECT_TRUE(Snapshot(map) == before);
        EXPECT_TRUE(tileRequests().empty());
        EXPECT_TRUE(dt::progressMeters().empty());
    }
}

TEST_F(CaptureTest, TheLogoBandGrowsWithTheLevelsTheOffsetAdds) {
    // Level 20 with offset 3 in a zoom range 1 to 21: captured at 21, one level up.
    m_logoPng = solidPng(60, 20, KvGiPixelBGRA32{0, 0, 255, 255});
    ASSERT_FALSE(locate(kLongitude, kLatitude).isNull());
    const KvArray<KvGePoint3d> block = tileBlock(kLatitude, kLongitude, 21, 2, 2);
    ASSERT_EQ(capture(block, 20, 3), kCaptureOk);
    for (const std::string& key : tileRequests()) EXPECT_EQ(key.size(), 21u);

    const KvGePoint3d &p0 = block[0], &p1 = block[1], &p2 = block[2];
    const GeoMapImp& imp = *m_map.imp();
    // The density is the tiles' own: the image is as many pixels high as the region's box.
    const double density = imp.image().width / imp.widthVector().length();
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(mapImagePixelSize((p1 - p0).length() * density, (p2 - p1).length() * density, w, h));
    const KvGeVector3d band = (p2 - p1) * (0.75 * 20 / h * 2);
    const KvGeVector3d across = (p1 - p0).normal() * (60 * band.length() / 20);
    EXPECT_NEAR(imp.attributionHeight(), band.length() / 4, band.length() * 0.01);
    EXPECT_LT((imp.attributionPosition() - (p1 + band / 2 - across)).length(), band.length() * 0.02);
    EXPECT_EQ(imp.attributionColor(), (KvCmColor{255, 255, 255}));
    EXPECT_EQ(imp.attributions(), KvArray<KvString>{L"Everywhere"});
    EXPECT_EQ(imp.boundary().size(), 5u);
}

TEST_F(CaptureTest, TheDensityIsThatOfTheTileAtTheRegionsCentre) {
    // Five by five tiles at level 10 span over a degree of latitude: a row's tiles are some
    // 2 % narrower in the drawing than the row's below. The image is as wide as the region at
    // the centre tile's density, whichever tile came first, on every run.
    m_logoPng = solidPng(60, 20, KvGiPixelBGRA32{0, 0, 255, 255});
    ASSERT_FALSE(locate(kLongitude, kLatitude).isNull());
    const KvArray<KvGePoint3d> block = tileBlock(kLatitude, kLongitude, 10, 5, 5, -2, -2);
    ASSERT_EQ(block.size(), 4u);
    KvArray<KvGePoint3d> centreTile;
    {
        KvDbObjectPointer<KvDbGeoData> geo;
        ASSERT_TRUE(openGeoDataForRead(kvdbWorkingDatabase(), geo));
        uint64_t px = 0, py = 0;
        latLongToPixelXY(kLatitude, kLongitude, 10, px, py);
        ASSERT_TRUE(tileCornersInDrawing(*geo.object(), uint32_t(pixelToTileXY(px)), uint32_t(pixelToTileXY(py)), 10,
                                         kGeoTileSize, centreTile));
    }
    auto boxOf = [](const KvArray<KvGePoint3d>& points) {
        KvDbExtents box;
        for (const KvGePoint3d& p : points) box.addPoint(p);
        return box;
    };
    const KvDbExtents tileBox = boxOf(centreTile), regionBox = boxOf(block);
    const double density = kGeoTileSize / (tileBox.maxPoint().x - tileBox.minPoint().x);
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(mapImagePixelSize((regionBox.maxPoint().x - regionBox.minPoint().x) * density,
                                  (regionBox.maxPoint().y - regionBox.minPoint().y) * density, w, h));
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        KvDbGeoMap map(kAerial, kResolutionOptimal, 10);
        ASSERT_EQ(captureGeoMapImage(&map, kvdbWorkingDatabase(), block, kAerial, 10, 0), kCaptureOk);
        EXPECT_EQ(map.imp()->image().width, w);
        EXPECT_EQ(map.imp()->image().height, h);
    }
}

TEST_F(CaptureTest, WithoutALogoTheTextsSitInTheCornerBlackOnARoadMap) {
    ASSERT_FALSE(locate(kLongitude, kLatitude).isNull());
    const KvArray<KvGePoint3d> block = tileBlock(kLatitude, kLongitude, 18, 2, 1);
    for (KvGeoMapType type : {kRoad, kAerial, kHybrid}) {
        SCOPED_TRACE(int(type));
        ASSERT_EQ(capture(block, 18, 0, type), kCaptureOk);
        const GeoMapImp& imp = *m_map.imp();
        EXPECT_EQ(imp.attributionColor(), type == kRoad ? (KvCmColor{0, 0, 0}) : (KvCmColor{255, 255, 255}));
        EXPECT_LT((imp.attributionPosition() - (block[1] + (block[2] - block[1]) / 60)).length(), 1e-9);
        EXPECT_NEAR(imp.attributionHeight(), (block[2] - block[1]).length() / 120, 1e-9);
        // No logo in the picture: the corner shows the tile.
        const KvGiImageBGRA32& image = imp.image();
        ASSERT_NE(image.pixels, nullptr);
        const KvGiPixelBGRA32& corner = image.pixels[size_t(image.height - 2) * image.width + image.width - 2];
        EXPECT_EQ(corner.a, 255);
    }
}

}  // namespace
