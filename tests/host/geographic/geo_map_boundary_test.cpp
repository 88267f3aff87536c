// The map-image object's boundary: kept a closed loop, as its vertices query answers it.

#include <gtest/gtest.h>

#include "draxel/geo_map.h"

TEST(GeoMapBoundary, FourCornersAreKeptAsAClosedLoopOfFive) {
    const KvArray<KvGePoint3d> corners = {{0, 0, 0}, {10, 0, 0}, {10, 5, 0}, {0, 5, 0}};
    KvDbGeoMap map(kAerial, kResolutionOptimal, 12);
    ASSERT_TRUE(map.imp()->setBoundary(corners));
    KvArray<KvGePoint3d> closed = corners;
    closed.push_back(corners.front());
    EXPECT_EQ(map.imp()->boundary(), closed);
    KvArray<KvGePoint3d> vertices;
    ASSERT_EQ(map.getVertices(vertices), Drxl::eOk);
    EXPECT_EQ(vertices, closed);
    // A loop given closed stays five points, not six.
    ASSERT_TRUE(map.imp()->setBoundary(closed));
    EXPECT_EQ(map.imp()->boundary(), closed);
    // Fewer than three distinct points are no outline; the old one stays.
    EXPECT_FALSE(map.imp()->setBoundary({{0, 0, 0}, {1, 0, 0}, {0, 0, 0}}));
    EXPECT_FALSE(map.imp()->setBoundary({{0, 0, 0}, {1, 0, 0}}));
    EXPECT_EQ(map.imp()->boundary(), closed);
}
