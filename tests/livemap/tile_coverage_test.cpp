// The tile cover against brute force: for a wide top view, the same view in a drawing whose
// north is turned, and a perspective view, it holds exactly the tiles of the level whose ground
// quads overlap the region and the coordinate-system boundary, each flagged when wholly inside
// the boundary. The 2,500-tile limit, the failures, the attributions by coverage area, and the
// tile cache under the walk.

#include <map>
#include <set>
#include <string>

#include "draxel_testing/graphics.h"
#include "live_map_fixture.h"
#include "livemap/lod_computer.h"
#include "livemap/tile_coverage.h"
#include "livemap/tile_system.h"
#include "util/host/viewport_helpers.h"

using namespace livemap_test;

namespace {

constexpr int kVp = 2;
const KvGePoint3d kDesignPoint(1000, 2000, 0);

using Quads = std::map<std::string, bool>;  // quad key -> wholly inside the boundary

class TileCover : public LiveMapTest {
protected:
    void SetUp() override {
        LiveMapTest::SetUp();
        if (HasFatalFailure()) return;
        draxel_testing::setDrawingWindowSize(1920, 1080);
    }

    // A drawing located in Paris (UTM zone 31 north), north turned by the angle, its
    // geographic data open for read.
    void locateInParis(double northDegrees = 0) {
        ASSERT_FALSE(locate(2.35, 48.85, L"EPSG:32631", northDegrees).isNull());
        m_geo.open(kvdbWorkingDatabase()->geoDataObjectId(), KvDb::kForRead);
        ASSERT_TRUE(m_geo);
        ASSERT_NE(provider(), nullptr);
        ASSERT_EQ(state()->csBoundary.size(), 36u);
    }

    // The viewport's region and the level the resolution policy gives it.
    unsigned viewRegion(KvArray<KvGePoint3d>& region) {
        viewRegionOnGeoPlane(draxel_testing::viewport(kVp), m_geo.object(), region);
        EXPECT_EQ(region.size(), 4u);
        return provider()->clampLevel(KvGeoResolutionLODComputer().computeLOD(
            m_geo.object(), draxel_testing::viewport(kVp), provider(), region));
    }

    // Every tile of the region's tile rectangle (widened by two tiles) whose quad overlaps the
    // region and (unless told otherwise) the boundary, by the same polygon test.
    Quads bruteForce(const KvArray<KvGePoint3d>& region, unsigned level, bool withBoundary = true) {
        uint64_t minX = UINT64_MAX, minY = UINT64_MAX, maxX = 0, maxY = 0;
        for (const KvGePoint3d& corner : region) {
            KvGePoint3d ll;
            EXPECT_EQ(m_geo->transformToLonLatAlt(corner, ll), Drxl::eOk);
            uint64_t px = 0, py = 0;
            latLongToPixelXY(ll.y, ll.x, level, px, py);
            minX = std::min(minX, pixelToTileXY(px));
            maxX = std::max(maxX, pixelToTileXY(px));
            minY = std::min(minY, pixelToTileXY(py));
            maxY = std::max(maxY, pixelToTileXY(py));
        }
        Quads quads;
        const KvArray<KvGePoint3d>& boundary = state()->csBoundary;
        for (uint64_t x = minX - 2; x <= maxX + 2; ++x)
            for (uint64_t y = minY - 2; y <= maxY + 2; ++y) {
                KvArray<KvGePoint3d> quad;
                EXPECT_TRUE(tileCornersInDrawing(*m_geo.object(), uint32_t(x), uint32_t(y), level, 256, quad));
                KvGePoint2d witness;
                bool inside = false;
                if (polygonsOverlap(quad, region, witness) &&
                    (polygonsOverlap(quad, boundary, witness, &inside) || !withBoundary))
                    quads[tileXYToQuadKey(uint32_t(x), uint32_t(y), level)] = inside;
            }
        return quads;
    }

    static Quads quadsOf(const KvGeoTileSet& tiles) {
        Quads quads;
        for (const KvGeoTileHandle& tile : tiles) quads[tile->key().quadKey] = tile->isFullyInside();
        return quads;
    }

    // The cover of the region at the level, which must hold what brute force finds; answers it.
    Quads expectBruteForceCover(const KvArray<KvGePoint3d>& region, unsigned level, KvArray<KvString>& texts) {
        KvGeoTileSet tiles;
        EXPECT_EQ(cover(region, level, tiles, texts), kCoverOk);
        const Quads expected = bruteForce(region, level);
        EXPECT_EQ(quadsOf(tiles), expected);
        return expected;
    }

    KvGeoTileCoverStatus cover(const KvArray<KvGePoint3d>& region, unsigned level, KvGeoTileSet& tiles,
                               KvArray<KvString>& texts, KvGeoMapType type = kAerial) {
        return collectTilesForRegion(m_cache, region, kvdbWorkingDatabase(), level, type, tiles, texts);
    }

    // The drawing point of a pixel of the tile system at a level.
    KvGePoint3d groundPoint(uint64_t pixelX, uint64_t pixelY, unsigned level) {
        double lat = 0, lon = 0;
        pixelXYToLatLong(pixelX, pixelY, level, lat, lon);
        KvGePoint3d p;
        EXPECT_EQ(m_geo->transformFromLonLatAlt(KvGePoint3d(lon, lat, m_geo->referencePoint().z), p), Drxl::eOk);
        return p;
    }
    // A region a quarter tile inside the outline of a block of tiles.
    KvArray<KvGePoint3d> blockRegion(uint64_t x0, uint64_t y0, uint64_t columns, uint64_t rows, unsigned level) {
        const uint64_t left = x0 * 256 + 64, top = y0 * 256 + 64;
        const uint64_t right = (x0 + columns) * 256 - 64, bottom = (y0 + rows) * 256 - 64;
        return {groundPoint(left, bottom, level), groundPoint(right, bottom, level), groundPoint(right, top, level),
                groundPoint(left, top, level)};
    }
    void designTile(unsigned level, uint64_t& x, uint64_t& y) {
        latLongToPixelXY(48.85, 2.35, level, x, y);
        x = pixelToTileXY(x);
        y = pixelToTileXY(y);
    }

    // Fills the pool with 256 tiles that carry images, of another map type.
    void fillPool() {
        for (int i = 0; i < 256; ++i) {
            KvGeoTileHandle tile = m_cache.acquire(KvGeoTileKey(kRoad, tileXYToQuadKey(uint32_t(i), 0, 10)));
            KvGiImageBGRA32 image(new KvGiPixelBGRA32[1], 1, 1);
            tile->setImage(image);
        }
        ASSERT_EQ(m_cache.pooledCount(), 256u);
    }

    void TearDown() override {
        m_geo.close();
        LiveMapTest::TearDown();
    }

    KvDbObjectPointer<KvDbGeoData> m_geo;
    KvGeoTileCache m_cache{nullptr};
};

void topView(double height) {
    KvViewData view;
    view.target = kDesignPoint;
    view.height = height;
    ASSERT_TRUE(draxel_testing::setView(kVp, view));
}

TEST_F(TileCover, TopViewHoldsExactlyTheOverlappingTiles) {
    for (double north : {0.0, 30.0}) {
        SCOPED_TRACE(testing::Message() << "north turned " << north);
        if (north != 0) {
            m_geo.close();
            draxel_testing::newDocument(L"turned");
            draxel_testing::setDrawingWindowSize(1920, 1080);
        }
        locateInParis(north);
        topView(1080 * 0.9);
        KvArray<KvGePoint3d> region;
        const unsigned level = viewRegion(region);
        EXPECT_EQ(level, 17u) << "0.9 m a pixel at 48.85 degrees";
        KvArray<KvString> texts;
        const Quads expected = expectBruteForceCover(region, level, texts);
        EXPECT_GT(expected.size(), 50u);
        EXPECT_EQ(texts, KvArray<KvString>{L"Everywhere"});
        for (const auto& [key, inside] : expected) EXPECT_TRUE(inside) << "Paris lies well inside the zone";
    }
}

TEST_F(TileCover, PerspectiveViewHoldsExactlyTheOverlappingTiles) {
    locateInParis();
    KvViewData view;
    view.target = kDesignPoint;
    view.direction = KvGeVector3d(0.35, -0.55, 0.75);
    view.height = 1500;
    view.perspective = true;
    view.lensLength = 50;
    ASSERT_TRUE(draxel_testing::setView(kVp, view));
    KvArray<KvGePoint3d> region;
    const unsigned level = viewRegion(region);
    // The far side of the view reaches further than the near one.
    EXPECT_GT((region[3] - region[2]).length(), (region[1] - region[0]).length() * 1.2);
    KvArray<KvString> texts;
    EXPECT_GT(expectBruteForceCover(region, level, texts).size(), 50u);
}

TEST_F(TileCover, ToTheEdgeOfTheCoordinateSystemAndNoFurther) {
    // Near the zone's western edge (0 degrees east, inset to 0.01): tiles beyond the boundary
    // are left out, those across it are not wholly inside.
    ASSERT_FALSE(locate(0.03, 48.85, L"EPSG:32631").isNull());
    m_geo.open(kvdbWorkingDatabase()->geoDataObjectId(), KvDb::kForRead);
    topView(1080 * 2.0);
    KvArray<KvGePoint3d> region;
    const unsigned level = viewRegion(region);
    KvArray<KvString> texts;
    const Quads expected = expectBruteForceCover(region, level, texts);
    int across = 0;
    for (const auto& [key, inside] : expected) across += inside ? 0 : 1;
    EXPECT_GT(across, 3);
    EXPECT_LT(expected.size() + 3, bruteForce(region, level, false).size()) << "tiles beyond the boundary";

    // Wholly outside the boundary: no start tile, nothing collected.
    KvArray<KvGePoint3d> west;
    for (const KvGePoint3d& p : region) west.push_back(p - KvGeVector3d(20000, 0, 0));
    KvGeoTileSet tiles;
    EXPECT_EQ(cover(west, level, tiles, texts), kCoverNoStartTile);
    EXPECT_TRUE(tiles.empty());
}

TEST_F(TileCover, AtMostTwoThousandFiveHundredTiles) {
    locateInParis();
    const unsigned level = 16;
    uint64_t x = 0, y = 0;
    designTile(level, x, y);
    KvGeoTileSet tiles;
    KvArray<KvString> texts;

    ASSERT_EQ(cover(blockRegion(x, y, 1, 1, level), level, tiles, texts), kCoverOk);
    EXPECT_EQ(quadsOf(tiles), (Quads{{tileXYToQuadKey(uint32_t(x), uint32_t(y), level), true}})) << "within one tile";

    ASSERT_EQ(cover(blockRegion(x - 20, y - 20, 50, 50, level), level, tiles, texts), kCoverOk);
    EXPECT_EQ(tiles.size(), 2500u);
    EXPECT_FALSE(texts.empty());

    EXPECT_EQ(cover(blockRegion(x - 20, y - 30, 41, 61, level), level, tiles, texts), kCoverTooManyTiles);
    EXPECT_TRUE(tiles.empty());
    EXPECT_TRUE(texts.empty());
    EXPECT_EQ(m_cache.inUseCount(), 0u);
}

TEST_F(TileCover, FailuresLeaveBothOutputsEmpty) {
    KvGeoTileSet tiles{m_cache.acquire(KvGeoTileKey(kAerial, KvGeoQuadKey("0")))};
    KvArray<KvString> texts{L"stale"};
    const KvArray<KvGePoint3d> region{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
    EXPECT_EQ(collectTilesForRegion(m_cache, region, nullptr, 17, kAerial, tiles, texts), kCoverNoDatabase);
    EXPECT_TRUE(tiles.empty());
    EXPECT_TRUE(texts.empty());
    KvDbDatabase loose;
    EXPECT_EQ(collectTilesForRegion(m_cache, region, &loose, 17, kAerial, tiles, texts), kCoverNoDocument);
    EXPECT_EQ(collectTilesForRegion(m_cache, region, kvdbWorkingDatabase(), 17, kAerial, tiles, texts),
              kCoverNoGeoData);
    collectAttributions(region, kvdbWorkingDatabase(), 17, kAerial, texts);
    EXPECT_TRUE(texts.empty());
}

TEST_F(TileCover, AttributionsFollowTheCoverageAreasLevelsAndBoxes) {
    m_attributions = {
        {"\\u00a9 Everywhere", R"([{"bbox":[-90,-180,90,180],"zoomMax":21,"zoomMin":1}])"},
        {"Elsewhere", R"([{"bbox":[10,20,30,40],"zoomMax":21,"zoomMin":1}])"},
        // Zooms stored the wrong way round still hold for the levels between them.
        {"Reversed", R"([{"bbox":[48,2,49,3],"zoomMax":5,"zoomMin":18}])"},
        {"Deep only", R"([{"bbox":[40,-10,60,10],"zoomMax":21,"zoomMin":19},{"bbox":[0,100,1,101],"zoomMax":21,"zoomMin":1}])"},
        // East of the zone: clamped into the drawing's box it shrinks to its eastern edge.
        {"East of the zone", R"([{"bbox":[40,10,60,12],"zoomMax":21,"zoomMin":1}])"},
        // Wider than the zone: clamped to the zone.
        {"Wide", R"([{"bbox":[40,-20,60,20],"zoomMax":21,"zoomMin":1}])"},
        {"No areas", "[]"},
    };
    locateInParis();
    topView(1080 * 0.9);
    KvArray<KvGePoint3d> region;
    viewRegion(region);
    const struct {
        unsigned level;
        KvArray<KvString> texts;
    } cases[] = {
        {4, {L"\u00a9 Everywhere", L"Wide"}},
        {5, {L"\u00a9 Everywhere", L"Reversed", L"Wide"}},
        {18, {L"\u00a9 Everywhere", L"Reversed", L"Wide"}},
        {19, {L"\u00a9 Everywhere", L"Deep only", L"Wide"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        KvArray<KvString> texts{L"stale"};
        collectAttributions(region, kvdbWorkingDatabase(), c.level, kAerial, texts);
        EXPECT_EQ(texts, c.texts);
        KvGeoTileSet tiles;
        ASSERT_EQ(cover(region, c.level, tiles, texts), kCoverOk);
        EXPECT_EQ(texts, c.texts) << "the cover collects the same";
    }
    // Far south in the same zone, the box of "Reversed" is not reached.
    KvArray<KvGePoint3d> south;
    for (const KvGePoint3d& p : region) south.push_back(p - KvGeVector3d(0, 300000, 0));
    KvArray<KvString> texts;
    collectAttributions(south, kvdbWorkingDatabase(), 10, kAerial, texts);
    EXPECT_EQ(texts, (KvArray<KvString>{L"\u00a9 Everywhere", L"Wide"}));
}

TEST_F(TileCover, CachedTilesComeBackWithTheirImagesAndTheWalkEvictsThePool) {
    locateInParis();
    topView(1080 * 0.9);
    KvArray<KvGePoint3d> region;
    const unsigned level = viewRegion(region);
    KvGeoTileSet tiles;
    KvArray<KvString> texts;
    ASSERT_EQ(cover(region, level, tiles, texts), kCoverOk);
    std::set<const KvGeoTile*> first;
    for (const KvGeoTileHandle& tile : tiles) {
        KvGiImageBGRA32 image(new KvGiPixelBGRA32[1], 1, 1);
        tile->setImage(image);
        first.insert(tile.get());
    }
    const size_t count = tiles.size();
    tiles.clear();
    EXPECT_EQ(m_cache.pooledCount(), count);
    // The same cover again: the same tiles, images and all, so nothing is left to download.
    ASSERT_EQ(cover(region, level, tiles, texts), kCoverOk);
    std::set<KvGeoTileKey> toDownload;
    for (const KvGeoTileHandle& tile : tiles) {
        EXPECT_TRUE(first.count(tile.get()));
        if (!tile->hasImage()) toDownload.insert(tile->key());
    }
    EXPECT_TRUE(toDownload.empty());
    EXPECT_EQ(m_cache.pooledCount(), 0u);
    tiles.clear();
    m_cache.clear();

    // A full pool gives up one tile per new tile of a cover...
    fillPool();
    ASSERT_EQ(cover(region, level, tiles, texts), kCoverOk);
    EXPECT_EQ(m_cache.pooledCount(), 256 - count);
    tiles.clear();
    m_cache.clear();
    // ...and a cover too large empties it as it walks.
    fillPool();
    uint64_t x = 0, y = 0;
    designTile(16, x, y);
    EXPECT_EQ(cover(blockRegion(x - 20, y - 30, 41, 61, 16), 16, tiles, texts), kCoverTooManyTiles);
    EXPECT_EQ(m_cache.pooledCount(), 0u);
    EXPECT_EQ(m_cache.inUseCount(), 0u);
}

}  // namespace
