// The tile drawable off screen: its corners and extents from its quad key through the drawing's
// geographic data as it was when the tile was placed, the offset that keeps it behind the
// drawing, its draw traits, and the pseudo-constructors of the module's drawable classes once
// the module is loaded.

#include <memory>

#include "draxel/rx.h"
#include "live_map_fixture.h"
#include "livemap/attributions_image.h"
#include "livemap/tile_system.h"
#include "livemap/transparent_image.h"

using namespace livemap_test;

namespace {

// Fixture for the tests that need a drawing. Each starts without geographic data, and locate()
// adds it when the test calls for it.
class GeoTile : public LiveMapTest {};

TEST_F(GeoTile, CornersAndExtentsComeFromTheQuadKeyOnTheGround) {
    ASSERT_FALSE(locate(2.35, 48.85).isNull());
    ASSERT_NE(provider(), nullptr);
    KvDbObjectPointer<KvDbGeoData> geo(kvdbWorkingDatabase()->geoDataObjectId(), KvDb::kForRead);
    DrawingTileOwner owner;
    KvGeoTileCache cache(&owner);
    const uint32_t x = 66283, y = 45088;
    const unsigned level = 17;
    KvGeoTileHandle placed = placedTile(cache, KvGeoTileKey(kAerial, tileXYToQuadKey(x, y, level)));
    KvGeoTile& tile = *placed;
    EXPECT_EQ(tile.isA(), nullptr) << "the class exists once the module registered it";
    EXPECT_FALSE(tile.isPersistent());
    EXPECT_TRUE(tile.id().isNull());
    EXPECT_EQ(tile.setAttributes(nullptr), 0x8000u);
    EXPECT_FALSE(tile.worldDraw(nullptr)) << "drawn per viewport";
    EXPECT_FALSE(tile.isVisible());
    EXPECT_EQ(tile.property2(), 5);
    EXPECT_EQ(tile.kind(), -1);

    KvArray<KvGePoint3d> expected, corners;
    ASSERT_TRUE(tileCornersInDrawing(*geo.object(), x, y, level, 256, expected));
    ASSERT_TRUE(tile.getCornerPoints(corners, 0.25));
    ASSERT_EQ(corners.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(corners[i].x, expected[i].x);
        EXPECT_DOUBLE_EQ(corners[i].y, expected[i].y);
        EXPECT_DOUBLE_EQ(corners[i].z, expected[i].z + 0.25);
    }
    // North-west, north-east, south-east, south-west: north up, east right in this drawing.
    EXPECT_LT(corners[0].x, corners[1].x);
    EXPECT_GT(corners[0].y, corners[3].y);
    // A tile at level 17 at 48.85 degrees is about 200 m across.
    EXPECT_NEAR(corners[1].x - corners[0].x, 201, 3);

    // Without pixels the tile still has extents: the corners' box.
    KvDbExtents extents;
    ASSERT_EQ(tile.getExtents(extents), Drxl::eOk);
    for (const KvGePoint3d& c : expected) {
        EXPECT_LE(extents.minPoint().x, c.x);
        EXPECT_GE(extents.maxPoint().x, c.x);
        EXPECT_LE(extents.minPoint().y, c.y);
        EXPECT_GE(extents.maxPoint().y, c.y);
    }
    EXPECT_NEAR(extents.maxPoint().x - extents.minPoint().x, 201, 3);

    // The last row's southern edge falls on the map's last pixel, not one beyond.
    KvGeoTileHandle south = placedTile(cache, KvGeoTileKey(kAerial, tileXYToQuadKey(4, 7, 3)));
    ASSERT_TRUE(south->getCornerPoints(corners, 0));
    double lat = 0, lon = 0;
    pixelXYToLatLong(4 * 256, 8 * 256 - 1, 3, lat, lon);
    EXPECT_NEAR(lat, -85.05, 0.1);
    KvGePoint3d southWest;
    geo->transformFromLonLatAlt(KvGePoint3d(lon, lat, geo->referencePoint().z), southWest);
    EXPECT_DOUBLE_EQ(corners[3].x, southWest.x);
    EXPECT_DOUBLE_EQ(corners[3].y, southWest.y);
}

TEST_F(GeoTile, ATileLiesWhereItWasLastPlacedAndNowhereWithoutGeographicData) {
    DrawingTileOwner owner;
    KvGeoTileCache cache(&owner);
    const KvGeoTileKey key(kAerial, tileXYToQuadKey(66283, 45088, 17));
    KvGeoTileHandle tile = placedTile(cache, key);
    KvArray<KvGePoint3d> corners;
    EXPECT_FALSE(tile->isPlaced()) << "no geographic data";
    EXPECT_FALSE(tile->getCornerPoints(corners, 0));
    KvDbExtents extents;
    EXPECT_EQ(tile->getExtents(extents), Drxl::eInvalidExtents);
    EXPECT_TRUE(extents.isEmpty());
    KvGeoTile orphan(key, nullptr);
    ASSERT_FALSE(locate(2.35, 48.85).isNull());
    ASSERT_NE(provider(), nullptr);
    EXPECT_FALSE(orphan.getCornerPoints(corners, 0)) << "never placed";
    EXPECT_FALSE(tile->getCornerPoints(corners, 0)) << "not placed since";

    placeTiles({tile}, kvdbWorkingDatabase());
    KvArray<KvGePoint3d> placed;
    ASSERT_TRUE(tile->getCornerPoints(placed, 0));
    EXPECT_TRUE(tile->isFullyInside()) << "well inside the zone";
    // The drawing moves: the tile draws where it was placed until it is placed again, and
    // neither the drawing's data nor the provider are asked meanwhile.
    {
        KvDbObjectPointer<KvDbGeoData> geo(kvdbWorkingDatabase()->geoDataObjectId(), KvDb::kForWrite);
        ASSERT_TRUE(geo);
        ASSERT_EQ(geo->setDesignPoint(geo->designPoint() + KvGeVector3d(500, 0, 0)), Drxl::eOk);
    }
    KvGeoMapProviderRegistry::get()->removeProviders(kvdbWorkingDatabase());
    ASSERT_TRUE(tile->getCornerPoints(corners, 0));
    EXPECT_EQ(corners, placed);
    ASSERT_NE(provider(), nullptr);
    placeTiles({tile}, kvdbWorkingDatabase());
    ASSERT_TRUE(tile->getCornerPoints(corners, 0));
    EXPECT_NEAR(corners[0].x - placed[0].x, 500, 1e-6);
    EXPECT_NEAR(corners[0].y, placed[0].y, 1e-6);

    {
        KvDbObjectPointer<KvDbGeoData> geo(kvdbWorkingDatabase()->geoDataObjectId(), KvDb::kForWrite);
        ASSERT_TRUE(geo);
        ASSERT_EQ(geo->eraseFromDb(), Drxl::eOk);
    }
    placeTiles({tile}, kvdbWorkingDatabase());
    EXPECT_FALSE(tile->isPlaced()) << "placed again without geographic data";
}

TEST_F(GeoTile, TheGroundOffsetIsATenthOfAMetreAwayFromTheViewer) {
    ASSERT_FALSE(locate(2.35, 48.85, L"", 0, 4).isNull()) << "millimetres";
    KvDbObjectPointer<KvDbGeoData> geo(kvdbWorkingDatabase()->geoDataObjectId(), KvDb::kForRead);
    ASSERT_DOUBLE_EQ(geo->horizontalUnitScale(), 0.001);
    // A tenth of a metre at 0.001 metres per unit is 100 drawing units. Only the sign of the
    // direction's z counts: -0.8 below still gives the full 100, and zero falls on the positive
    // side.
    EXPECT_DOUBLE_EQ(tileZOffset(*geo.object(), KvGeVector3d(0, 0, 1)), -100) << "seen from above: below";
    EXPECT_DOUBLE_EQ(tileZOffset(*geo.object(), KvGeVector3d(0.6, 0, -0.8)), 100) << "seen from below: above";
    EXPECT_DOUBLE_EQ(tileZOffset(*geo.object(), KvGeVector3d(1, 0, 0)), 100) << "from the side";
}

// Uses a host session of its own rather than the fixture, because the module folder has to be in
// the options the host starts with.
TEST(ModuleDrawables, PseudoConstructorsMakeDrawablesOfTheirClass) {
    draxel_testing::HostOptions options;
    options.moduleFolder = MAPPIX_BIN_DIR;
    draxel_testing::HostSession host(options);
    ASSERT_TRUE(kvrxLoadModule(L"Mappix.pgx", false));
    for (const wchar_t* name : {L"KvGeoTile", L"KvGeoTransparentImage", L"KvGeoAttributionsImage"}) {
        SCOPED_TRACE(toUtf8(name));
        auto* cls = static_cast<KvRxClass*>(kvrxClassDictionary()->at(name));
        ASSERT_NE(cls, nullptr);
        EXPECT_EQ(cls->myParent(), KvGiDrawable::desc());
        // The object is freed at the end of each pass, before the module that holds its destructor
        // is unloaded.
        std::unique_ptr<KvRxObject> made(cls->create());
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->isA(), cls);
        EXPECT_TRUE(made->isKindOf(KvGiDrawable::desc()));
    }
    ASSERT_TRUE(kvrxUnloadModule(L"Mappix.pgx", false));
}

}  // namespace
