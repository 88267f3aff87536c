// The tile-system arithmetic against the published quad-key tile system, at its known points
// and at levels deep enough to overflow a 32-bit world size; the corners of a tile on a
// drawing's ground.

#include "livemap/tile_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "draxel/geo_data.h"

namespace {

constexpr double kPoleLatitude = 85.0511287798066;  // where y = 0 lies

TEST(TileSystem, LatLongToPixelAtKnownPoints) {
    const uint64_t k32 = uint64_t(1) << 32;
    const struct {
        double latitude, longitude;
        unsigned level;
        uint64_t x, y;
    } cases[] = {
        {0, 0, 0, 128, 128},
        {0, 0, 1, 256, 256},
        // The poles are clamped to the tile system's latitude; longitude 180 lands on the last
        // pixel, not one past it.
        {90, 180, 1, 511, 0},
        {-90, -180, 1, 0, 511},
        {85.05112878, 0, 3, 1024, 0},
        {-85.05112878, 180, 3, 2047, 2047},
        {0, 180, 24, k32 - 1, k32 / 2},
        {0, 0, 24, k32 / 2, k32 / 2},
        {90, 180, 30, (uint64_t(1) << 38) - 1, 0},
        {0, -90, 40, uint64_t(1) << 46, uint64_t(1) << 47},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.latitude << ", " << c.longitude << " at " << c.level);
        uint64_t x = 0, y = 0;
        latLongToPixelXY(c.latitude, c.longitude, c.level, x, y);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
    // Seattle at level 12 lies in the published tile (656, 1430).
    uint64_t x = 0, y = 0;
    latLongToPixelXY(47.6062, -122.3321, 12, x, y);
    EXPECT_EQ(pixelToTileXY(x), 656u);
    EXPECT_EQ(pixelToTileXY(y), 1430u);
}

TEST(TileSystem, PixelToLatLongAtKnownPointsAndBack) {
    double latitude = 0, longitude = 0;
    pixelXYToLatLong(0, 0, 1, latitude, longitude);
    EXPECT_NEAR(latitude, kPoleLatitude, 1e-9);
    EXPECT_DOUBLE_EQ(longitude, -180);
    pixelXYToLatLong(256, 256, 1, latitude, longitude);
    EXPECT_NEAR(latitude, 0, 1e-12);
    EXPECT_NEAR(longitude, 0, 1e-12);
    // Beyond the last pixel is the last pixel.
    double lastLatitude = 0, lastLongitude = 0;
    pixelXYToLatLong(511, 511, 1, lastLatitude, lastLongitude);
    pixelXYToLatLong(512, 5000, 1, latitude, longitude);
    EXPECT_EQ(latitude, lastLatitude);
    EXPECT_EQ(longitude, lastLongitude);
    EXPECT_DOUBLE_EQ(longitude, 179.296875);

    // Deep levels neither wrap nor lose the place: a point comes back within a pixel.
    for (unsigned level : {12u, 23u, 24u, 25u, 31u, 32u, 40u}) {
        SCOPED_TRACE(level);
        uint64_t x = 0, y = 0;
        latLongToPixelXY(48.8584, 2.2945, level, x, y);
        pixelXYToLatLong(x, y, level, latitude, longitude);
        const double pixelDegrees = 360 / mapSize(level);
        EXPECT_NEAR(latitude, 48.8584, 2 * pixelDegrees);
        EXPECT_NEAR(longitude, 2.2945, 2 * pixelDegrees);
    }
    // So deep that the world has more pixels than 64 bits count: saturated, still no overflow.
    uint64_t x = 0, y = 0;
    latLongToPixelXY(-90, 180, 70, x, y);
    EXPECT_EQ(x, UINT64_MAX);
    EXPECT_EQ(y, UINT64_MAX);
    latLongToPixelXY(0, 0, 5000, x, y);
    pixelXYToLatLong(x, y, 5000, latitude, longitude);
    EXPECT_TRUE(std::isfinite(latitude) && std::isfinite(longitude));
}

TEST(TileSystem, QuadKeysOfTiles) {
    EXPECT_EQ(static_cast<const std::string&>(tileXYToQuadKey(3, 5, 3)), "213");
    uint32_t x = 9, y = 9;
    unsigned level = 9;
    quadKeyToTileXY(KvGeoQuadKey("3"), x, y, level);
    EXPECT_EQ(x, 1u);
    EXPECT_EQ(y, 1u);
    EXPECT_EQ(level, 1u);
    quadKeyToTileXY(KvGeoQuadKey(), x, y, level);
    EXPECT_EQ(x + y + level, 0u);

    // No key: level 0, a tile one past the edge, and levels beyond 23 (however deep).
    const struct {
        uint32_t x, y;
        unsigned level;
    } empty[] = {
        {0, 0, 0}, {2, 0, 1}, {0, 2, 1}, {8, 7, 3}, {1u << 23, 0, 23}, {0, 0, 24}, {5, 5, 31},
        {0, 0, 32}, {UINT32_MAX, 0, 32}, {0, 0, 64}, {1, 1, 1000}, {0, 0, UINT32_MAX},
    };
    for (const auto& e : empty) {
        const KvGeoQuadKey key = tileXYToQuadKey(e.x, e.y, e.level);
        EXPECT_FALSE(key.isValid()) << e.x << ", " << e.y << " at " << e.level;
        EXPECT_EQ(key.length(), 0u);
    }
    EXPECT_EQ(tileXYToQuadKey((1u << 23) - 1, (1u << 23) - 1, 23).length(), 23u);

    // Random tiles of every level come back from their keys.
    std::mt19937 random(20240611);
    for (int i = 0; i < 2000; ++i) {
        const unsigned want = 1 + random() % 23;
        const uint32_t wantX = random() & ((1u << want) - 1), wantY = random() & ((1u << want) - 1);
        const KvGeoQuadKey key = tileXYToQuadKey(wantX, wantY, want);
        ASSERT_EQ(key.length(), want);
        quadKeyToTileXY(key, x, y, level);
        ASSERT_EQ(level, want);
        ASSERT_EQ(x, wantX) << static_cast<const std::string&>(key);
        ASSERT_EQ(y, wantY) << static_cast<const std::string&>(key);
    }
}

TEST(TileSystem, TileCornersInOrderWithTheLastRowOnTheLastPixel) {
    auto expectCorner = [](const KvGeoLatLong& c, double latitude, double longitude) {
        EXPECT_NEAR(c.latitude, latitude, 1e-9);
        EXPECT_NEAR(c.longitude, longitude, 1e-9);
    };
    const auto first = tileCornersLatLong(0, 0, 1, 256);
    expectCorner(first[0], kPoleLatitude, -180);  // north-west
    expectCorner(first[1], kPoleLatitude, 0);     // north-east
    expectCorner(first[2], 0, 0);                 // south-east
    expectCorner(first[3], 0, -180);              // south-west

    // The last tile's far edges are at pixel map size - 1.
    double latitude = 0, longitude = 0;
    pixelXYToLatLong(511, 511, 1, latitude, longitude);
    const auto last = tileCornersLatLong(1, 1, 1, 256);
    expectCorner(last[2], latitude, longitude);
    EXPECT_GT(last[2].latitude, -kPoleLatitude);

    // A provider of 512-pixel images: the corners span that many pixels from the tile's origin.
    const auto wide = tileCornersLatLong(0, 0, 2, 512);
    expectCorner(wide[2], 0, 0);
}

TEST(TileSystem, TileCornersOnTheDrawingsGround) {
    // A drawing in metres whose north is turned 30 degrees clockwise from +Y.
    const double turn = 30 * M_PI / 180;
    KvDbGeoData geo;
    geo.setDesignPoint({100, 200, 5});
    geo.setReferencePoint({2.2945, 48.8584, 35});
    geo.setHorizontalUnits(6);
    geo.setNorthDirectionVector({std::sin(turn), std::cos(turn)});
    ASSERT_DOUBLE_EQ(geo.horizontalUnitScale(), 1.0);

    const unsigned level = 18;
    uint64_t px = 0, py = 0;
    latLongToPixelXY(48.8584, 2.2945, level, px, py);
    KvArray<KvGePoint3d> corners;
    ASSERT_TRUE(tileCornersInDrawing(geo, uint32_t(pixelToTileXY(px)), uint32_t(pixelToTileXY(py)), level, 256,
                                     corners));
    ASSERT_EQ(corners.size(), 4u);
    // The ground resolution there: 2 pi R cos(latitude) / map size, metres per pixel.
    const double side = 256 * 2 * M_PI * 6378137 * std::cos(48.8584 * M_PI / 180) / mapSize(level);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(corners[i].z, 5) << "on the design point's ground";
        EXPECT_NEAR(corners[i].distanceTo(corners[(i + 1) % 4]), side, side * 0.01);
    }
    // North-west to north-east runs grid east, which the turn takes to (cos, -sin).
    const KvGeVector3d east = (corners[1] - corners[0]).normal();
    EXPECT_NEAR(east.x, std::cos(turn), 1e-3);
    EXPECT_NEAR(east.y, -std::sin(turn), 1e-3);
    // The design point lies on the tile that holds its place.
    KvGePoint2d witness;
    bool inside = false;
    const KvArray<KvGePoint3d> designPoint{{100, 200, 5}};
    EXPECT_TRUE(polygonsOverlap(designPoint, corners, witness, &inside));
    EXPECT_TRUE(inside);
}

}  // namespace
