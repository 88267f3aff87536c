/*
 * Checks coordinate systems made from an id or a definition text, the transformers between them,
 * and the drawing unit factors. Systems and transformers arrive as raw pointers that the caller
 * must delete, so the helpers and tests hand them to owning objects straight away. Expected values
 * come from published figures, from a second route to the same result, or from a trip there and
 * back. Failing calls are checked for what they leave in their output as well as for their status.
 * Points are longitude first throughout, in degrees for geographic systems.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "draxel/geo_cs.h"

namespace {

using Cs = std::unique_ptr<KvDbGeoCoordinateSystem>;

// Accepts whatever create accepts, an id or a whole definition text. On failure the expectation is
// recorded and the result is probably empty, so callers that go on to use the object assert on it
// first where the input is in question.
Cs make(const KvString& id) {
    KvDbGeoCoordinateSystem* cs = nullptr;
    EXPECT_EQ(KvDbGeoCoordinateSystem::create(id, cs), Drxl::eOk) << std::string(id.begin(), id.end());
    return Cs(cs);
}

// createAll fills a list of raw pointers that the caller owns. Deleting them in the destructor
// frees them even when an ASSERT leaves the test early.
struct Owned {
    KvArray<KvDbGeoCoordinateSystem*> list;
    ~Owned() {
        for (auto* cs : list) delete cs;
    }
};

KvString idOf(const KvDbGeoCoordinateSystem& cs) {
    KvString id;
    cs.getId(id);
    return id;
}

bool holds(const KvDbGeoExtents& e, double lon, double lat) {
    if (lat < e.min.y || lat > e.max.y) return false;
    return e.min.x <= e.max.x ? lon >= e.min.x && lon <= e.max.x : lon >= e.min.x || lon <= e.max.x;
}

constexpr double kLondonLon = -0.1276, kLondonLat = 51.5072;

TEST(GeoCoordinateSystem, IdsTypesAndUnits) {
    // unit and drawingUnit are separate numberings: EPSG:2222 has 4 in the one and 2 in the other.
    // The drawing unit is the code that kvdbUnitsToMetres takes, and metresPerUnit agrees with it:
    // 2 gives 0.3048, 21 gives 1200/3937.
    struct Case {
        const wchar_t* input;
        const wchar_t* id;
        int type, unit, drawingUnit;
        double metresPerUnit;
    } cases[] = {
        {L"LL84", L"LL84", 2, 1001, 0, 1},
        {L"EPSG:4326", L"LL84", 2, 1001, 0, 1},  // one system, one id
        {L"epsg:27700", L"EPSG:27700", 3, 1, 6, 1},
        {L"EPSG:32631", L"EPSG:32631", 3, 1, 6, 1},
        {L"EPSG:2222", L"EPSG:2222", 3, 4, 2, 0.3048},
        {L"EPSG:2263", L"EPSG:2263", 3, 2, 21, 1200.0 / 3937},
        {L"EPSG:4979", L"EPSG:4979", 2, 1001, 0, 1},  // geographic 3D
        {L"EPSG:4978", L"EPSG:4978", 1, 1, 6, 1},  // geocentric
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.input, c.input + wcslen(c.input)));
        Cs cs = make(c.input);
        ASSERT_TRUE(cs);
        // The start values match no case, so a getter that reports success without writing its
        // output is caught.
        int type = -1, unit = -1, drawingUnit = -1;
        double scale = 0;
        EXPECT_EQ(idOf(*cs), c.id);
        EXPECT_EQ(cs->getType(type), Drxl::eOk);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(cs->getUnit(unit), Drxl::eOk);
        EXPECT_EQ(unit, c.unit);
        EXPECT_EQ(cs->getDrawingUnit(drawingUnit), Drxl::eOk);
        EXPECT_EQ(drawingUnit, c.drawingUnit);
        EXPECT_EQ(cs->getUnitScale(scale), Drxl::eOk);
        // The tolerance has to be this tight to tell the two feet apart: 1200/3937 is about
        // 0.3048006, only 6e-7 more than 0.3048.
        EXPECT_NEAR(scale, c.metresPerUnit, 1e-12);
    }
    Cs bng = make(L"EPSG:27700");
    KvString description;
    int code = 0;
    bng->getDescription(description);
    EXPECT_EQ(description, L"OSGB36 / British National Grid");
    EXPECT_EQ(bng->getEpsgCode(code), Drxl::eOk);
    EXPECT_EQ(code, 27700);
}

TEST(GeoCoordinateSystem, UnknownIdsFail) {
    for (const wchar_t* id : {L"", L"LL83X", L"EPSG:", L"EPSG:-5", L"EPSG:99999999", L"EPSG:7030" /* an ellipsoid */,
                              L"+proj=longlat +datum=WGS84", L"WKT:0123456789ABCDEF", L"PROJCRS[\"broken\""}) {
        SCOPED_TRACE(std::string(id, id + wcslen(id)));
        // Starts as a non-null pointer that is never followed, so the check below proves that a
        // failed create sets the output to null itself.
        KvDbGeoCoordinateSystem* cs = reinterpret_cast<KvDbGeoCoordinateSystem*>(&id);
        EXPECT_EQ(KvDbGeoCoordinateSystem::create(id, cs), Drxl::eInvalidInput);
        EXPECT_EQ(cs, nullptr);
    }
}

TEST(GeoCoordinateSystem, DatumEllipsoidAndExtents) {
    Cs ll84 = make(L"LL84");
    KvDbGeoDatum datum;
    ASSERT_EQ(ll84->getDatum(datum), Drxl::eOk);
    EXPECT_EQ(datum.id, L"EPSG:6326");
    EXPECT_EQ(datum.description, L"World Geodetic System 1984");
    KvDbGeoEllipsoid ellipsoid;
    ASSERT_EQ(ll84->getEllipsoid(ellipsoid), Drxl::eOk);
    EXPECT_EQ(ellipsoid.id, L"EPSG:7030");
    EXPECT_DOUBLE_EQ(ellipsoid.equatorialRadius, 6378137.0);
    // This is the eccentricity itself, not its square, which would be about 0.00669.
    EXPECT_NEAR(ellipsoid.eccentricity, 0.0818191908, 1e-9);
    KvDbGeoExtents world;
    ASSERT_EQ(ll84->getGeodeticExtents(world), Drxl::eOk);
    EXPECT_EQ(world.min, KvGePoint2d(-180, -90));
    EXPECT_EQ(world.max, KvGePoint2d(180, 90));

    Cs bng = make(L"EPSG:27700");
    ASSERT_EQ(bng->getEllipsoid(ellipsoid), Drxl::eOk);
    EXPECT_EQ(ellipsoid.description, L"Airy 1830");
    EXPECT_DOUBLE_EQ(ellipsoid.equatorialRadius, 6377563.396);
    ASSERT_EQ(bng->getDatum(datum), Drxl::eOk);
    EXPECT_EQ(datum.id, L"EPSG:6277");
    KvDbGeoExtents extents;
    ASSERT_EQ(bng->getGeodeticExtents(extents), Drxl::eOk);
    // A point inside and one outside: a box covering the whole world would pass the first check
    // but not the second.
    EXPECT_TRUE(holds(extents, kLondonLon, kLondonLat));
    EXPECT_FALSE(holds(extents, 2.3522, 48.8566));  // Paris
}

TEST(GeoCoordinateSystem, DefinitionTextRoundTrip) {
    for (const wchar_t* id : {L"LL84", L"EPSG:27700", L"EPSG:32631", L"EPSG:2263"}) {
        SCOPED_TRACE(std::string(id, id + wcslen(id)));
        Cs original = make(id);
        KvString wkt;
        ASSERT_EQ(original->getWktRepresentation(wkt), Drxl::eOk);
        // The definition text goes through the same create as an id. The system made from it must
        // find its way back to the catalogue id, which the idOf check below shows.
        Cs again = make(wkt);
        ASSERT_TRUE(again);
        int t1 = 0, t2 = 0, u1 = 0, u2 = 0;
        original->getType(t1);
        again->getType(t2);
        original->getDrawingUnit(u1);
        again->getDrawingUnit(u2);
        EXPECT_EQ(t1, t2);
        EXPECT_EQ(u1, u2);
        EXPECT_EQ(idOf(*again), id);
        KvDbGeoExtents e1, e2;
        ASSERT_EQ(original->getGeodeticExtents(e1), Drxl::eOk);
        ASSERT_EQ(again->getGeodeticExtents(e2), Drxl::eOk);
        EXPECT_EQ(e1.min, e2.min);
        EXPECT_EQ(e1.max, e2.max);
    }
}

TEST(GeoCoordinateSystem, UncataloguedDefinitionKeepsAStableId) {
    // The British grid with a false easting of its own: no catalogue entry matches.
    Cs bng = make(L"EPSG:27700");
    KvString wkt;
    ASSERT_EQ(bng->getWktRepresentation(wkt), Drxl::eOk);
    // 400000 is the false easting of the British grid. The replacement has the same six digits in
    // length, so the rest of the text stays as it was.
    size_t at = wkt.find(L"400000");
    ASSERT_NE(at, KvString::npos);
    wkt.replace(at, 6, L"412345");
    // The system's own id closes the text, hence the search from the end. It has to go where it is
    // present, or the altered text would still claim to be EPSG:27700. The erased length of 17 is
    // that of the searched string, comma and bracket included.
    size_t idAt = wkt.rfind(L",ID[\"EPSG\",27700]");
    if (idAt != KvString::npos) wkt.erase(idAt, 17);

    Cs custom = make(wkt);
    ASSERT_TRUE(custom);
    KvString id = idOf(*custom);
    // A search from the end that starts at position 0 can only match there, so this tests for a
    // prefix.
    EXPECT_EQ(id.rfind(L"WKT:", 0), 0u) << std::string(id.begin(), id.end());
    int code = 1;
    EXPECT_EQ(custom->getEpsgCode(code), Drxl::eNotApplicable);
    // A second object made from the same text must get the same id, so the id depends on the
    // definition and not on the object.
    EXPECT_EQ(idOf(*make(wkt)), id);

    // The id names the definition again, for systems and transformers alike.
    Cs byId = make(id);
    ASSERT_TRUE(byId);
    EXPECT_EQ(idOf(*byId), id);
    KvGePoint3d grid;
    // Only the false easting differs between the two systems, by 412345 - 400000 = 12345. The
    // easting therefore goes from 530000 to 542345 and the northing stays.
    ASSERT_EQ(KvDbGeoCoordinateSystemTransformer::transformPoint(L"EPSG:27700", id, {530000, 180000, 0}, grid),
              Drxl::eOk);
    EXPECT_NEAR(grid.x, 542345, 1e-6);
    EXPECT_NEAR(grid.y, 180000, 1e-6);
}

TEST(GeoCoordinateSystem, CreateAllFindsTheSystemsOfAPoint) {
    Owned london;
    ASSERT_EQ(KvDbGeoCoordinateSystem::createAll({kLondonLon, kLondonLat, 0}, london.list), Drxl::eOk);
    ASSERT_FALSE(london.list.empty());
    // Filled in the order of the list, so that an index found in ids also picks the object in
    // london.list.
    KvArray<KvString> ids;
    for (auto* cs : london.list) {
        ids.push_back(idOf(*cs));
        int type = 0;
        cs->getType(type);
        // Type 3 is what the grids above report. Geographic systems are left out of the answer,
        // which is why LL84 is missing below although its extents cover the point.
        EXPECT_EQ(type, 3);
        KvDbGeoExtents extents;
        ASSERT_EQ(cs->getGeodeticExtents(extents), Drxl::eOk);
        EXPECT_TRUE(holds(extents, kLondonLon, kLondonLat));
    }
    auto has = [&](const wchar_t* id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
    EXPECT_TRUE(has(L"EPSG:27700"));
    EXPECT_TRUE(has(L"EPSG:32630"));
    EXPECT_FALSE(has(L"EPSG:32631"));  // zone 31 starts at 0 degrees east
    EXPECT_FALSE(has(L"LL84"));

    // Objects of the list work like created ones.
    auto bng = std::find(ids.begin(), ids.end(), L"EPSG:27700") - ids.begin();
    KvDbGeoEllipsoid ellipsoid;
    EXPECT_EQ(london.list[bng]->getEllipsoid(ellipsoid), Drxl::eOk);
    EXPECT_EQ(ellipsoid.description, L"Airy 1830");

    // An area across the antimeridian holds points on both sides of it.
    for (double lon : {179.5, -179.5}) {
        // Declared inside the loop so that each longitude gets an empty list and its objects are
        // freed before the next.
        Owned fiji;
        ASSERT_EQ(KvDbGeoCoordinateSystem::createAll({lon, -16.5, 0}, fiji.list), Drxl::eOk);
        EXPECT_TRUE(std::any_of(fiji.list.begin(), fiji.list.end(),
                                [](auto* cs) { return idOf(*cs) == L"EPSG:3460"; }))
            << lon;
    }

    // The one list serves both refused points, a latitude beyond 90 and a longitude that is not a
    // number, and must still be empty after them.
    Owned none;
    EXPECT_EQ(KvDbGeoCoordinateSystem::createAll({0, 91, 0}, none.list), Drxl::eInvalidInput);
    EXPECT_EQ(KvDbGeoCoordinateSystem::createAll({NAN, 0, 0}, none.list), Drxl::eInvalidInput);
    EXPECT_TRUE(none.list.empty());
}

TEST(GeoCoordinateSystemTransformer, MapsKnownPoints) {
    // Worked example of the British grid on its own datum: 52°39'27.2531"N 1°43'4.5177"E.
    double lat = 52 + 39 / 60.0 + 27.2531 / 3600, lon = 1 + 43 / 60.0 + 4.5177 / 3600;
    KvDbGeoCoordinateSystemTransformer* raw = nullptr;
    ASSERT_EQ(KvDbGeoCoordinateSystemTransformer::create(L"EPSG:4277", L"EPSG:27700", raw), Drxl::eOk);
    std::unique_ptr<KvDbGeoCoordinateSystemTransformer> osgb(raw);
    KvGePoint3d grid;
    ASSERT_EQ(osgb->transformPoint({lon, lat, 0}, grid), Drxl::eOk);
    EXPECT_NEAR(grid.x, 651409.903, 0.01);
    EXPECT_NEAR(grid.y, 313177.270, 0.01);

    // From WGS 84, through the datum shift: Charing Cross, longitude first, in grid square
    // TQ 301 804, and the same as going by way of the grid's own datum.
    ASSERT_EQ(KvDbGeoCoordinateSystemTransformer::transformPoint(L"LL84", L"EPSG:27700", {kLondonLon, kLondonLat, 0},
                                                                 grid),
              Drxl::eOk);
    // The grid square reference names a 100 m square, so no closer tolerance can be asked of it.
    // The comparison with the two-step route below is the exact one.
    EXPECT_NEAR(grid.x, 530100, 100);
    EXPECT_NEAR(grid.y, 180400, 100);
    KvGePoint3d osgb36, viaDatum;
    ASSERT_EQ(KvDbGeoCoordinateSystemTransformer::transformPoint(L"LL84", L"EPSG:4277", {kLondonLon, kLondonLat, 0},
                                                                 osgb36),
              Drxl::eOk);
    ASSERT_EQ(osgb->transformPoint(osgb36, viaDatum), Drxl::eOk);
    EXPECT_NEAR(grid.x, viaDatum.x, 0.001);
    EXPECT_NEAR(grid.y, viaDatum.y, 0.001);
    // Guards the comparison above: if no datum shift were applied on either route, both would
    // still agree.
    EXPECT_GT(std::hypot(osgb36.x - kLondonLon, osgb36.y - kLondonLat), 0.0005);  // the datums differ
    KvGePoint3d back;
    ASSERT_EQ(KvDbGeoCoordinateSystemTransformer::transformPoint(L"EPSG:27700", L"LL84", grid, back), Drxl::eOk);
    // PROJ's reverse of a two-dimensional datum shift comes back to within millimetres.
    EXPECT_NEAR(back.x, kLondonLon, 1e-7);
    EXPECT_NEAR(back.y, kLondonLat, 1e-7);

    // Geographic output is longitude first too, whatever the catalogue's axis order.
    EXPECT_NEAR(osgb36.x, kLondonLon, 0.01);
    // A hundredth of a degree leaves room for the datum shift, yet swapped axes would put about
    // 51.5 in x and fail.
    EXPECT_NEAR(osgb36.y, kLondonLat, 0.01);
}

TEST(GeoCoordinateSystemTransformer, Failures) {
    // Holds a non-null value that is never followed, to show that the failed create clears it.
    KvDbGeoCoordinateSystemTransformer* raw = reinterpret_cast<KvDbGeoCoordinateSystemTransformer*>(&raw);
    EXPECT_EQ(KvDbGeoCoordinateSystemTransformer::create(L"LL84", L"EPSG:99999999", raw), Drxl::eInvalidInput);
    EXPECT_EQ(raw, nullptr);
    struct Case {
        const wchar_t* target;
        KvGePoint3d point;
    } cases[] = {{L"EPSG:32631", {3, 95, 0}}, {L"EPSG:32631", {NAN, 0, 0}}, {L"EPSG:3857", {0, 91, 0}},
                   {L"EPSG:32631", {-87, 0, 0}} /* a quarter turn off the zone */};
    for (const auto& c : cases) {
        // raw can be reused in each round because the unique_ptr below takes the object over and
        // deletes it at the end of the round.
        ASSERT_EQ(KvDbGeoCoordinateSystemTransformer::create(L"LL84", c.target, raw), Drxl::eOk);
        std::unique_ptr<KvDbGeoCoordinateSystemTransformer> transformer(raw);
        // Recognisable values: a failed transform must leave the output point alone instead of
        // writing a partial or infinite result.
        KvGePoint3d out(7, 8, 9);
        EXPECT_EQ(transformer->transformPoint(c.point, out), Drxl::eTransformFailed) << c.point.x << " " << c.point.y;
        EXPECT_EQ(out, KvGePoint3d(7, 8, 9));
        // The transformer keeps working after a failure.
        EXPECT_EQ(transformer->transformPoint({3, 0, 0}, out), Drxl::eOk);
        // In zone 31, 3 degrees east is the central meridian, so x is the false easting of 500000.
        // In EPSG:3857, x is 6378137 times 3 degrees in radians, about 333958.47. The wstring
        // makes this a comparison of text, not of pointers.
        EXPECT_NEAR(out.x, c.target == std::wstring(L"EPSG:3857") ? 333958.4723798207 : 500000, 1e-6);
        EXPECT_NEAR(out.y, 0, 1e-6);
    }
}

// A code of 0 and codes outside the table, here -1 and 99, give a factor of 1, so a drawing
// without a known unit is measured in metres.
TEST(GeoUnits, MetresPerDrawingUnit) {
    struct Case {
        int code;
        double metres;
    } cases[] = {{0, 1}, {1, 0.0254}, {2, 0.3048}, {3, 1609.344}, {4, 0.001}, {5, 0.01}, {6, 1}, {7, 1000},
                 {10, 0.9144}, {14, 0.1}, {21, 1200.0 / 3937}, {-1, 1}, {99, 1}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(kvdbUnitsToMetres(c.code), c.metres) << c.code;
}

}  // namespace
