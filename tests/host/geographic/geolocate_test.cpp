// A drawing's location written through the host, for tests and sessions without the module.

#include <gtest/gtest.h>

#include <cmath>

#include "draxel/geo_data.h"
#include "draxel_testing/geo_location.h"
#include "draxel_testing/host_testing.h"

using draxel_testing::HostSession;

namespace {

// Asks the working database anew on each call, so the tests can see whether a location was
// replaced or left in place.
KvDbObjectId currentGeoData() {
    KvDbObjectId id;
    kvdbGetGeoDataObjId(kvdbWorkingDatabase(), id);
    return id;
}

}  // namespace

TEST(HostGeolocate, TheOriginLiesAtThePlaceInItsZoneOrTheSystemGiven) {
    struct Case {
        double lat, lon;
        KvString system, expected;
    };
    // The expected zone follows from the longitude in steps of 6 degrees from -180: 2.2945 falls
    // in the 31st, 151.2153 in the 56th, -179.9 in the first. Northern zones are 326xx and
    // southern ones 327xx. The places at 89 and -85 lie beyond the zones and get a polar system,
    // and a system that is given wins over the zone.
    const Case cases[] = {
        {48.8584, 2.2945, L"", L"EPSG:32631"},
        {-33.8568, 151.2153, L"", L"EPSG:32756"},
        {40.6892, -74.0445, L"", L"EPSG:32618"},
        {0.5, -179.9, L"", L"EPSG:32601"},
        {89.0, 10.0, L"", L"EPSG:5041"},
        {-85.0, 10.0, L"", L"EPSG:5042"},
        {51.5007, -0.1246, L"EPSG:27700", L"EPSG:27700"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lat << ", " << c.lon);
        // A new session per case, so no location from the case before is there to be replaced.
        HostSession host;
        if (c.system.empty()) {
            EXPECT_EQ(draxel_testing::defaultCoordinateSystem(c.lat, c.lon), c.expected);
        }
        KvDbObjectId id;
        ASSERT_EQ(draxel_testing::geolocate(c.lat, c.lon, c.system, &id), Drxl::eOk);
        ASSERT_EQ(id, currentGeoData());
        KvDbObjectPointer<KvDbGeoData> geo(id, KvDb::kForRead);
        ASSERT_TRUE(geo);
        EXPECT_EQ(geo->coordinateSystem(), c.expected);
        EXPECT_EQ(geo->designPoint(), KvGePoint3d(0, 0, 0));
        // The units come from the drawing, not from the coordinate system.
        EXPECT_EQ(geo->horizontalUnits(), kvdbWorkingDatabase()->insunits());
        KvGePoint3d lla;
        ASSERT_EQ(geo->transformToLonLatAlt(KvGePoint3d(0, 0, 0), lla), Drxl::eOk);
        // A ten-millionth of a degree is about a centimetre on the ground.
        EXPECT_NEAR(lla.y, c.lat, 1e-7);
        EXPECT_NEAR(lla.x, c.lon, 1e-7);
        // North is up: a point north of the origin has the same longitude.
        ASSERT_EQ(geo->transformToLonLatAlt(KvGePoint3d(0, 100, 0), lla), Drxl::eOk);
        EXPECT_GT(lla.y, c.lat);
        // Compared exactly: the database keeps the numbers as given, not the result of a transform
        // there and back.
        EXPECT_EQ(kvdbWorkingDatabase()->latitude(), c.lat);
        EXPECT_EQ(kvdbWorkingDatabase()->longitude(), c.lon);
    }
}

TEST(HostGeolocate, ANewLocationReplacesTheOldAndARefusedOneLeavesIt) {
    HostSession host;
    KvDbObjectId first;
    ASSERT_EQ(draxel_testing::geolocate(48.8584, 2.2945, L"", &first), Drxl::eOk);
    // All four refusals come while a location exists, and the checks after them show that it is
    // neither replaced nor erased. A system that cannot be found has a status of its own, apart
    // from a place out of range.
    EXPECT_EQ(draxel_testing::geolocate(91, 0), Drxl::eInvalidInput);
    EXPECT_EQ(draxel_testing::geolocate(0, 181), Drxl::eInvalidInput);
    EXPECT_EQ(draxel_testing::geolocate(NAN, 0), Drxl::eInvalidInput);
    EXPECT_EQ(draxel_testing::geolocate(10, 10, L"EPSG:999999"), Drxl::eInvalidCoordinateSystem);
    EXPECT_EQ(currentGeoData(), first);
    EXPECT_FALSE(first.isErased());

    KvDbObjectId second;
    ASSERT_EQ(draxel_testing::geolocate(-33.8568, 151.2153, L"", &second), Drxl::eOk);
    EXPECT_NE(second, first);
    // The old object is erased, not just unlinked, so a drawing does not gather locations.
    EXPECT_TRUE(first.isErased());
    EXPECT_EQ(currentGeoData(), second);

    // Latitude 0 and longitude 0 is a valid place, so the status below can only come from the
    // missing database.
    draxel_testing::closeDocument(kvCurDoc());
    EXPECT_EQ(draxel_testing::geolocate(0, 0), Drxl::eNoDatabase);
}
