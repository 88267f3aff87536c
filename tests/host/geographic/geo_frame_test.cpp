/*
 * Checks the frame that ties drawing coordinates to longitude, latitude and altitude, in both
 * directions. A frame pairs a design point in the drawing with a reference point on the earth,
 * then applies a north angle and unit scales. Two builders supply the frames: one over the British
 * grid in feet, one with no coordinate system. The tests alter copies of these, covering round
 * trips, the sense of the north angle, refused input and use from several threads. The
 * transformers supply independent grid points to compare with.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "draxel/geo_cs.h"

namespace {

constexpr double kLondonLon = -0.1276, kLondonLat = 51.5072;
// Radians in one degree: the frame's north direction is in radians.
constexpr double kDegree = 0.017453292519943295;

// With a coordinate system named, the reference point is in that system's own coordinates, so
// London is first transformed to the grid. The design point is in drawing units, here feet, while
// the reference height of 20 stays in metres.
KvGeoFrame gridFrame() {
    KvGeoFrame frame;
    frame.coordinateSystem = L"EPSG:27700";
    frame.designPoint = {1000, -2000, 15};
    KvGePoint3d grid;
    EXPECT_EQ(KvDbGeoCoordinateSystemTransformer::transformPoint(L"LL84", L"EPSG:27700",
                                                                 {kLondonLon, kLondonLat, 0}, grid),
              Drxl::eOk);
    frame.referencePoint = {grid.x, grid.y, 20};
    frame.northDirection = 33 * kDegree;
    frame.horizontalUnitScale = kvdbUnitsToMetres(2);
    frame.verticalUnitScale = kvdbUnitsToMetres(2);
    return frame;
}

// With no system named, the reference point is longitude, latitude and altitude directly. The unit
// scales keep their defaults.
KvGeoFrame localFrame() {
    KvGeoFrame frame;
    frame.designPoint = {-50, 75, 0};
    frame.referencePoint = {kLondonLon, kLondonLat, 20};
    frame.northDirection = -117 * kDegree;
    return frame;
}

TEST(GeoFrame, RoundTripsReturnThePoint) {
    KvGeoFrame polar = localFrame();
    // Just 0.001 degrees short of the pole, where meridians crowd together and a careless
    // conversion would lose longitude.
    polar.referencePoint = {10, 89.999, 0};
    KvGeoFrame geographic = localFrame();
    geographic.coordinateSystem = L"LL84";
    struct Case {
        const char* name;
        KvGeoFrame frame;
    } cases[] = {{"grid, feet", gridFrame()}, {"no system", localFrame()}, {"geographic system", geographic},
                 {"near the pole", polar}};
    // The first point is the London reference itself and the last lies 0.0001 degrees from it in
    // latitude, so both zero and tiny offsets are covered next to distances of a degree or more.
    const KvGePoint3d points[] = {
        {kLondonLon, kLondonLat, 20}, {-0.2, 51.6, 150.5}, {1.3, 52.6, -3}, {-2.5, 50.7, 0}, {-0.1276, 51.5073, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& p : points) {
            KvGePoint3d drawing, back;
            ASSERT_EQ(kvGeoFrameFromLonLatAlt(c.frame, p, drawing), Drxl::eOk);
            ASSERT_EQ(kvGeoFrameToLonLatAlt(c.frame, drawing, back), Drxl::eOk);
            EXPECT_NEAR(back.x, p.x, 1e-9);
            EXPECT_NEAR(back.y, p.y, 1e-9);
            EXPECT_NEAR(back.z, p.z, 1e-9);
        }
        // The design point is the reference point.
        if (c.frame.coordinateSystem.empty()) {
            // Limited to frames without a system, because there the reference point is already in
            // longitude and latitude and can be compared as it stands.
            KvGePoint3d atReference;
            ASSERT_EQ(kvGeoFrameToLonLatAlt(c.frame, c.frame.designPoint, atReference), Drxl::eOk);
            EXPECT_NEAR(atReference.x, c.frame.referencePoint.x, 1e-12);
            EXPECT_NEAR(atReference.y, c.frame.referencePoint.y, 1e-12);
            EXPECT_NEAR(atReference.z, c.frame.referencePoint.z, 1e-12);
        }
    }
}

TEST(GeoFrame, NorthAngleTurnsNorthTowardsX) {
    // A point 100 m north on the grid lies 100 m (in feet) along +X of the design point. The
    // points are found through PROJ's reverse datum shift, good to a few millimetres.
    KvGeoFrame grid = gridFrame();
    grid.northDirection = 90 * kDegree;
    KvGePoint3d north;
    ASSERT_EQ(KvDbGeoCoordinateSystemTransformer::transformPoint(
                  L"EPSG:27700", L"LL84", {grid.referencePoint.x, grid.referencePoint.y + 100, 0}, north),
              Drxl::eOk);
    // Altitude is in metres: 3.048 above the reference, divided by 0.3048, is 10 drawing units.
    // The design height of 15 thus becomes 25.
    north.z = 20 + 3.048;  // 10 ft above the reference
    KvGePoint3d drawing;
    ASSERT_EQ(kvGeoFrameFromLonLatAlt(grid, north, drawing), Drxl::eOk);
    // 100 m is about 328.08 ft, so x goes from 1000 to about 1328.08 while y stays at -2000.
    EXPECT_NEAR(drawing.x, grid.designPoint.x + 100 / 0.3048, 0.02);
    EXPECT_NEAR(drawing.y, grid.designPoint.y, 0.02);
    EXPECT_NEAR(drawing.z, grid.designPoint.z + 10, 1e-9);

    // East on the grid goes to -Y at 90 degrees, and to +X at 0 degrees.
    KvGePoint3d east;
    ASSERT_EQ(KvDbGeoCoordinateSystemTransformer::transformPoint(
                  L"EPSG:27700", L"LL84", {grid.referencePoint.x + 100, grid.referencePoint.y, 0}, east),
              Drxl::eOk);
    ASSERT_EQ(kvGeoFrameFromLonLatAlt(grid, east, drawing), Drxl::eOk);
    EXPECT_NEAR(drawing.x, grid.designPoint.x, 0.02);
    // Together with the check on north, this fixes the sense of the angle: a positive one turns
    // the axes clockwise, north from +Y to +X and east from +X to -Y. A mirrored frame would pass
    // the first check and fail here.
    EXPECT_NEAR(drawing.y, grid.designPoint.y - 100 / 0.3048, 0.02);
    grid.northDirection = 0;
    ASSERT_EQ(kvGeoFrameFromLonLatAlt(grid, east, drawing), Drxl::eOk);
    EXPECT_NEAR(drawing.x, grid.designPoint.x + 100 / 0.3048, 0.02);
    EXPECT_NEAR(drawing.y, grid.designPoint.y, 0.02);

    // Without a system: a point due north, about 111 m per thousandth of a degree.
    KvGeoFrame local = localFrame();
    local.northDirection = 90 * kDegree;
    ASSERT_EQ(kvGeoFrameFromLonLatAlt(local, {kLondonLon, kLondonLat + 0.001, 20}, drawing), Drxl::eOk);
    // No scale is applied here, so the offset reads as metres.
    EXPECT_NEAR(drawing.x - local.designPoint.x, 111.25, 0.1);
    EXPECT_NEAR(drawing.y, local.designPoint.y, 1e-6);
}

TEST(GeoFrame, Failures) {
    // Shared by all the calls below; the last line checks that none of them wrote to it.
    KvGePoint3d out(1, 2, 3);
    KvGeoFrame unknown = gridFrame();
    unknown.coordinateSystem = L"EPSG:99999999";
    EXPECT_EQ(kvGeoFrameFromLonLatAlt(unknown, {0, 51, 0}, out), Drxl::eTransformFailed);
    EXPECT_EQ(kvGeoFrameToLonLatAlt(unknown, {0, 0, 0}, out), Drxl::eTransformFailed);
    EXPECT_EQ(kvGeoFrameFromLonLatAlt(gridFrame(), {0, 95, 0}, out), Drxl::eTransformFailed);
    EXPECT_EQ(kvGeoFrameFromLonLatAlt(localFrame(), {NAN, 51, 0}, out), Drxl::eTransformFailed);
    KvGeoFrame noScale = localFrame();
    // A zero scale cannot be divided by, and it is reported as eInvalidInput, unlike the points
    // and systems that merely fail to transform.
    noScale.horizontalUnitScale = 0;
    EXPECT_EQ(kvGeoFrameToLonLatAlt(noScale, {0, 0, 0}, out), Drxl::eInvalidInput);
    KvGeoFrame badReference = localFrame();
    // The point asked for is valid here, so the failure comes from the frame's own latitude of
    // 120.
    badReference.referencePoint.y = 120;
    EXPECT_EQ(kvGeoFrameFromLonLatAlt(badReference, {0, 51, 0}, out), Drxl::eTransformFailed);
    EXPECT_EQ(out, KvGePoint3d(1, 2, 3));
}

TEST(GeoFrame, ThreadsTransformSideBySide) {
    std::vector<std::thread> threads;
    // Sized before the threads start, and each thread writes only to its own element, so the
    // counts need no lock.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        // t is copied because the loop changes it while threads run. failures may be taken by
        // reference since the threads are joined before it goes away.
        threads.emplace_back([t, &failures] {
            // Odd threads use the grid and even ones the frame without a system, so both kinds of
            // conversion run at the same time.
            KvGeoFrame frame = t % 2 ? gridFrame() : localFrame();
            for (int i = 0; i < 50; ++i) {
                KvGePoint3d p(kLondonLon + 0.01 * i, kLondonLat - 0.005 * t, i), drawing, back;
                if (kvGeoFrameFromLonLatAlt(frame, p, drawing) != Drxl::eOk ||
                    kvGeoFrameToLonLatAlt(frame, drawing, back) != Drxl::eOk || std::fabs(back.x - p.x) > 1e-9 ||
                    std::fabs(back.y - p.y) > 1e-9)
                    ++failures[t];
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(failures[t], 0) << t;
}

}  // namespace
