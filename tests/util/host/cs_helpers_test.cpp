// The coordinate-system and unit helpers over the host's real PROJ catalogue.

#include "util/host/cs_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "draxel/documents.h"
#include "draxel_testing/host_testing.h"
#include "support/geo_data_fixture.h"

using draxel_testing::HostSession;
using mappix_test::addGeoData;
using mappix_test::GeoDataSpec;

namespace {

// Exercises the helpers that judge a coordinate system, trim geographic extents, compute ellipsoid
// curvature and pick a drawing's horizontal unit. The first tests pass their input directly. The
// drawing tests start a HostSession first, because those helpers take no document and answer for
// the current one, so geo data must be added before the question is asked. The two constants are
// the WGS 84 semi-major axis in metres and its first eccentricity, the ellipsoid expected when no
// system is given.
constexpr double kA = 6378137.0, kE = 0.08181919092890674;

// The status of create is dropped. The pointer starts null, so a create that leaves it alone gives
// an empty result, which callers must test before use. The caller owns the object.
std::unique_ptr<KvDbGeoCoordinateSystem> makeCs(const KvString& id) {
    KvDbGeoCoordinateSystem* cs = nullptr;
    KvDbGeoCoordinateSystem::create(id, cs);
    return std::unique_ptr<KvDbGeoCoordinateSystem>(cs);
}

}  // namespace

TEST(CsHelpers, LiveMapsNeedAProjectedSystemThatTransformsFromLonLat) {
    struct Case {
        const wchar_t* id;
        bool supported;
    } cases[] = {
        {L"EPSG:32631", true},   // UTM zone 31N
        {L"EPSG:27700", true},   // British National Grid
        {L"EPSG:3031", true},    // reaches the pole: usable once clamped to the map's latitudes
        {L"LL84", false},        // geographic
        {L"EPSG:4978", false},   // geocentric
        {L"", false},
        {L"EPSG:999999", false},
        {L"NOT-A-SYSTEM", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isCoordinateSystemSupported(c.id), c.supported) << std::string(c.id, c.id + wcslen(c.id));
    }
    // A null system is answered with false, not dereferenced.
    EXPECT_FALSE(canTransformExtentsToLL84(nullptr));
}

TEST(CsHelpers, ExtentsAreClampedToTheMapAndInset) {
    KvDbGeoExtents world{{-200, -90}, {200, 90}};
    KvGePoint3d ll, ur;
    // Clamping comes before the inset: -200 becomes -180, then -179.99. The other order would give
    // -199.99 and end at -180. Latitude -90 becomes -85.05112878, the Web Mercator limit, then
    // -85.04112878.
    insetGeodeticExtents(world, ll, ur);
    EXPECT_DOUBLE_EQ(ll.x, -179.99);
    EXPECT_DOUBLE_EQ(ll.y, -85.05112878 + 0.01);
    EXPECT_DOUBLE_EQ(ur.x, 179.99);
    EXPECT_DOUBLE_EQ(ur.y, 85.05112878 - 0.01);
    EXPECT_EQ(ll.z, 0);
    EXPECT_EQ(ur.z, 0);
}

TEST(CsHelpers, MeridianRadiusOfCurvature) {
    const double e2 = kE * kE;
    // Latitude is in radians. The radius is a(1-e²) at the equator, about 6335439 m, and grows to
    // a/sqrt(1-e²) at the pole, about 6399594 m.
    EXPECT_NEAR(meridianRadiusOfCurvature(nullptr, 0), kA * (1 - e2), 1e-6);
    EXPECT_NEAR(meridianRadiusOfCurvature(nullptr, std::numbers::pi / 2), kA / std::sqrt(1 - e2), 1e-6);
    // A system with its own ellipsoid (Airy 1830) uses it.
    auto osgb = makeCs(L"EPSG:27700");
    ASSERT_TRUE(osgb);
    // Airy gives about 6335022 m, some 418 m less than WGS 84, so a tolerance of 1 m still tells
    // the two ellipsoids apart.
    EXPECT_NEAR(meridianRadiusOfCurvature(osgb.get(), 0), 6377563.396 * (1 - 0.00667053999), 1.0);
}

TEST(CsHelpers, CurrentDrawingQueries) {
    HostSession host;
    KvDbObjectPointer<KvDbGeoData> geo;
    EXPECT_FALSE(openCurrentGeoData(geo));
    EXPECT_FALSE(hasGeoCoordinateSystem());
    EXPECT_FALSE(isCurrentCoordinateSystemSupported());

    GeoDataSpec noSystem;
    ASSERT_FALSE(addGeoData(noSystem).isNull());
    EXPECT_TRUE(hasGeoCoordinateSystem());  // the data is there, its system text empty
    EXPECT_FALSE(isCurrentCoordinateSystemSupported());

    draxel_testing::newDocument(L"Utm.dwg");
    GeoDataSpec utm;
    utm.coordinateSystem = L"EPSG:32631";
    ASSERT_FALSE(addGeoData(utm).isNull());
    EXPECT_TRUE(openCurrentGeoData(geo));
    EXPECT_TRUE(isCurrentCoordinateSystemSupported());
    // Let go of the geo data before its document is closed below.
    geo.close();

    draxel_testing::closeDocument(kvCurDoc());
    // Two drawings are open by now, so kvCurDoc is asked again for the one that is left.
    draxel_testing::closeDocument(kvCurDoc());
    EXPECT_FALSE(hasGeoCoordinateSystem());
    EXPECT_FALSE(isCurrentCoordinateSystemSupported());
}

// The rows fix the order of choice: a nonzero unit in the geo data, the system's own unit if
// listed, INSUNITS if listed, then MEASUREMENT, where 0 gives 2, 1 gives 6 and 7 gives 0. In the
// second row both 2 and 6 are listed, and the system's 2 beats INSUNITS 6.
TEST(CsHelpers, EffectiveHorizontalUnits) {
    struct Case {
        const char* name;
        bool geoData;
        const wchar_t* cs;
        int geoUnits;
        int16_t insunits, measurement;
        KvArray<int> acceptable;
        int expected;
    } cases[] = {
        {"data unit wins even when not listed", true, L"", 2, 6, 1, {6}, 2},
        {"unit 0: the system's unit when listed", true, L"EPSG:2222", 0, 6, 1, {2, 6}, 2},
        {"unit 0: the system's unit not listed", true, L"EPSG:2222", 0, 6, 1, {6}, 6},
        {"unit 0, no system, INSUNITS 0 unlisted, metric", true, L"", 0, 0, 1, {2, 6}, 6},
        {"no data: INSUNITS when listed", false, L"", 0, 21, 1, {2, 21}, 21},
        {"no data: imperial", false, L"", 0, 0, 0, {2, 6}, 2},
        {"no data: metric", false, L"", 0, 0, 1, {2, 6}, 6},
        {"no data: other measurement", false, L"", 0, 0, 7, {2, 6}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostSession host;
        KvDbDatabase* db = kvdbWorkingDatabase();
        db->setInsunits(c.insunits);
        db->setMeasurement(c.measurement);
        if (c.geoData) {
            GeoDataSpec spec;
            spec.coordinateSystem = c.cs;
            spec.horizontalUnits = c.geoUnits;
            ASSERT_FALSE(addGeoData(spec).isNull());
        }
        EXPECT_EQ(effectiveHorizontalUnits(c.acceptable), c.expected);
    }
    HostSession host;
    draxel_testing::closeDocument(kvCurDoc());
    // The fallback of 6 is returned although the list holds only 2, so callers can get a unit they
    // did not list.
    EXPECT_EQ(effectiveHorizontalUnits({2}), 6);  // no drawing at all
}
