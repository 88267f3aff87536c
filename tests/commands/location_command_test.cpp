// Reading a drawing's location into the location record.

#include "commands/geo_location_command.h"

#include <gtest/gtest.h>

#include <numbers>

#include "draxel/documents.h"
#include "draxel_testing/host_testing.h"
#include "support/geo_data_fixture.h"

using draxel_testing::HostSession;
using mappix_test::addGeoData;
using mappix_test::GeoDataSpec;

namespace {
// 180 / pi: the database takes its north direction in radians, the record holds its north angle in
// degrees.
constexpr double kDegreesPerRadian = 57.29577951308232;
}

// Without a database readFromDrawing answers 0, and the record can still be read at its starting
// values: east, with online maps usable.
TEST(LocationCommand, NoDatabaseReadsNothing) {
    KvGeoLocationCommand command;
    EXPECT_EQ(command.readFromDrawing(nullptr), 0);
    EXPECT_EQ(command.database(), nullptr);
    EXPECT_EQ(command.record().eastWest, KvGeoLocationRecord::kEast);
    EXPECT_TRUE(command.record().onlineMapsUsable);
}

TEST(LocationCommand, DrawingWithoutGeographicDataOffersItsOwnValues) {
    HostSession host;
    KvDbDatabase* db = kvdbWorkingDatabase();
    // The record splits a signed value into an amount and a hemisphere: -33.5 has to come out as
    // 33.5 with kSouth, and -70.25 as 70.25 with kWest.
    db->setLatitude(-33.5);
    db->setLongitude(-70.25);
    db->setNorthDirection(0.5);

    KvGeoLocationCommand command;
    ASSERT_EQ(command.readFromDrawing(db), 1);
    const KvGeoLocationRecord& r = command.record();
    EXPECT_EQ(command.database(), db);
    EXPECT_TRUE(command.geoDataId().isNull());
    EXPECT_FALSE(r.hasGeoData);
    EXPECT_DOUBLE_EQ(r.latitude, 33.5);
    EXPECT_EQ(r.northSouth, KvGeoLocationRecord::kSouth);
    EXPECT_DOUBLE_EQ(r.longitude, 70.25);
    EXPECT_EQ(r.eastWest, KvGeoLocationRecord::kWest);
    EXPECT_DOUBLE_EQ(r.northAngle, 0.5 * kDegreesPerRadian);
    EXPECT_EQ(r.unit, 0);
    EXPECT_TRUE(r.coordinateSystemId.empty());
    EXPECT_EQ(r.coordinateType, 0);

    // Longitude 0 counts as east, latitude 0 as north.
    db->setLatitude(0);
    db->setLongitude(0);
    // A second command starts from a fresh record, so the south and west of the first reading
    // cannot show through.
    KvGeoLocationCommand again;
    again.readFromDrawing(db);
    EXPECT_EQ(again.record().northSouth, KvGeoLocationRecord::kNorth);
    EXPECT_EQ(again.record().eastWest, KvGeoLocationRecord::kEast);
}

TEST(LocationCommand, DrawingWithGeographicData) {
    // The last three fields are what the record must hold. Units 0 come out as 6, while 2 stays 2.
    // Coordinate type 1 is kept only beside a usable system: it turns to 0 when the system's id
    // comes out empty, and type 2 gives 0 even with EPSG:32631.
    struct Case {
        const char* name;
        const wchar_t* cs;
        double lon, lat;
        int units, coordinateType;
        const wchar_t* expectedCs;
        int expectedUnit, expectedType;
    } cases[] = {
        {"UTM 31N", L"EPSG:32631", 2.2945, 48.8584, 6, 1, L"EPSG:32631", 6, 1},
        {"UTM 19S, south and west", L"EPSG:32719", -70.25, -33.5, 0, 1, L"EPSG:32719", 6, 1},
        {"grid coordinates", L"EPSG:32631", 2.2945, 48.8584, 2, 2, L"EPSG:32631", 2, 0},
        {"system not usable for live maps", L"LL84", 2.2945, 48.8584, 6, 1, L"", 6, 0},
        {"no system", L"", 2.2945, 48.8584, 6, 1, L"", 6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs in its own host session, so the geographic data of one case is not met by
        // the next.
        HostSession host;
        GeoDataSpec spec;
        spec.coordinateSystem = c.cs;
        spec.longitude = c.lon;
        spec.latitude = c.lat;
        spec.altitude = 35;
        spec.horizontalUnits = c.units;
        spec.coordinateType = c.coordinateType;
        spec.northVector = KvGePoint2d(1, 1);
        KvDbObjectId id = addGeoData(spec);
        ASSERT_FALSE(id.isNull());

        KvGeoLocationCommand command;
        ASSERT_EQ(command.readFromDrawing(kvdbWorkingDatabase()), 1);
        const KvGeoLocationRecord& r = command.record();
        EXPECT_EQ(command.geoDataId(), id);
        EXPECT_TRUE(r.hasGeoData);
        EXPECT_DOUBLE_EQ(r.designPoint.x, 100);
        EXPECT_DOUBLE_EQ(r.designPoint.y, 200);
        // Putting the sign back must give the input again, while the stored amounts stay at or
        // above zero: -70.25 is held as 70.25 and west.
        EXPECT_NEAR(r.signedLongitude(), c.lon, 1e-7);
        EXPECT_NEAR(r.signedLatitude(), c.lat, 1e-7);
        EXPECT_GE(r.longitude, 0);
        EXPECT_GE(r.latitude, 0);
        EXPECT_NEAR(r.elevation, 35, 1e-9);
        EXPECT_NEAR(r.northAngle, 45, 1e-9);
        EXPECT_EQ(r.coordinateSystemId, c.expectedCs);
        EXPECT_EQ(r.unit, c.expectedUnit);
        EXPECT_EQ(r.coordinateType, c.expectedType);
        // The object is closed again.
        KvDbObjectPointer<KvDbGeoData> geo(id, KvDb::kForWrite);
        EXPECT_TRUE(geo);
    }
}
