// Levels of detail: the resolution policy switches at 0.75 of a level's ground resolution,
// keeps the lower level on a tie, stays in the provider's range, follows the drawing's latitude
// (clamped to the tile system's), and answers the provider's lowest level for what it cannot
// measure, a viewport without pixels among them; the minimum policy always answers it.

#include <cmath>
#include <limits>

#include "draxel_testing/graphics.h"
#include "live_map_fixture.h"
#include "livemap/lod_computer.h"
#include "livemap/tile_system.h"
#include "util/host/viewport_helpers.h"

using namespace livemap_test;

namespace {

constexpr int kVp = 2;

class LevelOfDetail : public LiveMapTest {
protected:
    // A drawing of its own at the latitude (no coordinate system: metres on a local frame).
    void drawingAt(double latitude) {
        if (m_drawings++) draxel_testing::newDocument(L"drawing" + std::to_wstring(m_drawings));
        ASSERT_FALSE(locate(3, latitude, L"").isNull());
    }
    // The level the resolution policy picks for a top view showing `metresPerPixel` in the
    // 800 x 600 viewport (its region's diagonal over the 1000-pixel diagonal).
    uint32_t levelFor(double metresPerPixel, KvGeoLODComputer&& policy = KvGeoResolutionLODComputer()) {
        KvViewData view;
        view.target = KvGePoint3d(1000, 2000, 0);
        view.height = 600 * metresPerPixel;
        EXPECT_TRUE(draxel_testing::setView(kVp, view));
        return levelIn(draxel_testing::viewport(kVp), policy);
    }
    uint32_t levelIn(KvViewport* vp, KvGeoLODComputer& policy) {
        KvDbObjectPointer<KvDbGeoData> geo(kvdbWorkingDatabase()->geoDataObjectId(), KvDb::kForRead);
        EXPECT_TRUE(geo);
        KvArray<KvGePoint3d> region;
        viewRegionOnGeoPlane(vp, geo.object(), region);
        KvGeoMapProvider* p = provider();
        EXPECT_NE(p, nullptr);
        return policy.computeLOD(geo.object(), vp, p, region);
    }
    int m_drawings = 0;
};

TEST_F(LevelOfDetail, SwitchesAtThreeQuartersOfALevelsGroundResolution) {
    drawingAt(0);
    // At the equator level L shows 2 pi R / 2^(L + 8) metres per pixel.
    EXPECT_NEAR(groundResolution(0, 0), 156543.03392804097, 1e-6);
    EXPECT_DOUBLE_EQ(groundResolution(0, 24), groundResolution(0, 0) / (1 << 24)) << "no level wraps";
    for (unsigned level : {1u, 5u, 12u, 18u, 20u}) {
        SCOPED_TRACE(level);
        const double switchAt = 0.75 * groundResolution(0, level);
        EXPECT_EQ(levelFor(switchAt * 1.001), level);
        EXPECT_EQ(levelFor(switchAt * 0.999), level + 1);
        EXPECT_EQ(levelFor(groundResolution(0, level)), level);
    }
    // Coarser than every level, finer than every level: the range's ends.
    EXPECT_EQ(levelFor(1e7), 1u);
    EXPECT_EQ(levelFor(1e-4), 21u);
}

TEST_F(LevelOfDetail, ATieTakesTheLowerLevel) {
    // A resolution exactly halfway between two levels' (0.75 of the coarser one) exists as a
    // double for some latitude and level; the differences to both are then exactly equal.
    bool found = false;
    for (int latitude = 0; latitude < 80 && !found; ++latitude)
        for (unsigned level = 1; level < 21 && !found; ++level) {
            const double g = groundResolution(latitude, level), r = 0.75 * g;
            if (r - groundResolution(latitude, level + 1) != g - r) continue;
            found = true;
            SCOPED_TRACE(testing::Message() << "latitude " << latitude << ", level " << level);
            EXPECT_EQ(nearestLevel(r, latitude, 1, 21), level);
            EXPECT_EQ(nearestLevel(std::nextafter(r, 0.0), latitude, 1, 21), level + 1);
            EXPECT_EQ(nearestLevel(std::nextafter(r, 1e9), latitude, 1, 21), level);
        }
    EXPECT_TRUE(found);
}

TEST_F(LevelOfDetail, StaysInTheProvidersRange) {
    m_zoomMin = 5;
    m_zoomMax = 12;
    drawingAt(0);
    EXPECT_EQ(levelFor(groundResolution(0, 2)), 5u);
    EXPECT_EQ(levelFor(groundResolution(0, 8)), 8u);
    EXPECT_EQ(levelFor(groundResolution(0, 17)), 12u);
    EXPECT_EQ(levelFor(groundResolution(0, 17), KvGeoMinimumLODComputer()), 5u);

    // A range the wrong way round answers its minimum.
    KvGeoMapProviderRegistry::get()->removeProviders(kvdbWorkingDatabase());
    m_zoomMin = 14;
    m_zoomMax = 9;
    EXPECT_EQ(levelFor(groundResolution(0, 11)), 14u);
    // So does a service claiming every level there is, for a view coarser than all of them.
    KvGeoMapProviderRegistry::get()->removeProviders(kvdbWorkingDatabase());
    m_zoomMin = 3;
    m_zoomMax = std::numeric_limits<int32_t>::max();
    EXPECT_EQ(levelFor(groundResolution(0, 16)), 16u);
}

TEST_F(LevelOfDetail, FollowsTheDrawingsLatitudeUpToTheTileSystemsLimit) {
    // A level's ground resolution halves at latitude 60: the same view resolution is one level
    // lower there.
    const double r = 0.9 * groundResolution(0, 14);
    drawingAt(0);
    EXPECT_EQ(levelFor(r), 14u);
    drawingAt(60);
    EXPECT_EQ(levelFor(r), 13u);
    // Beyond the tile system's latitude the drawing counts as at its edge.
    const double atEdge = 0.9 * groundResolution(kGeoMaxLatitude, 14);
    drawingAt(89);
    EXPECT_EQ(levelFor(atEdge), 14u);
    EXPECT_EQ(levelFor(atEdge * 0.6), 15u);
    drawingAt(kGeoMaxLatitude);
    EXPECT_EQ(levelFor(atEdge), 14u);
    EXPECT_EQ(levelFor(atEdge * 0.6), 15u);
}

TEST_F(LevelOfDetail, WhatCannotBeMeasuredGetsTheLowestLevel) {
    m_zoomMin = 3;
    drawingAt(0);
    const double r = groundResolution(0, 10);
    EXPECT_EQ(levelFor(r), 10u);
    KvGeoResolutionLODComputer policy;
    KvDbObjectPointer<KvDbGeoData> geo(kvdbWorkingDatabase()->geoDataObjectId(), KvDb::kForRead);
    KvArray<KvGePoint3d> region;
    KvViewport* vp = draxel_testing::viewport(kVp);
    viewRegionOnGeoPlane(vp, geo.object(), region);
    EXPECT_EQ(policy.computeLOD(nullptr, vp, provider(), region), 3u) << "no geographic data";
    EXPECT_EQ(policy.computeLOD(geo.object(), nullptr, provider(), region), 3u) << "no view";
    EXPECT_EQ(policy.computeLOD(geo.object(), vp, nullptr, region), 0u) << "no provider";
    EXPECT_EQ(KvGeoMinimumLODComputer().computeLOD(nullptr, nullptr, nullptr, region), 0u);
    geo.close();

    // A layout viewport one pixel wide loses its pixels when the window narrows: its pixel
    // rectangle is empty, and it has no level of its own.
    ASSERT_TRUE(draxel_testing::switchLayout(L"Layout1"));
    const int thin = draxel_testing::addLayoutViewport(400, 100, 401, 300);
    ASSERT_NE(thin, 0);
    EXPECT_NE(levelIn(draxel_testing::viewport(thin), policy), 3u);
    draxel_testing::setDrawingWindowSize(100, 600);
    KvViewport* empty = draxel_testing::viewport(thin);
    ASSERT_EQ(empty->firstCorner().x, empty->secondCorner().x);
    EXPECT_EQ(levelIn(empty, policy), 3u);
}

}  // namespace
