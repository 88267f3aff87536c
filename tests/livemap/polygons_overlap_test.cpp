// The planar polygon overlap test: which polygon holds which, the witness each case gives, edges
// that cross with no vertex inside, and edges shorter than the point tolerance.

#include <gtest/gtest.h>

#include "draxel/ge_line_seg2d.h"
#include "livemap/tile_system.h"

namespace {

using Polygon = KvArray<KvGePoint3d>;

Polygon rectangle(double x0, double y0, double x1, double y1) {
    return {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
}

TEST(PolygonsOverlap, WitnessesAndTheInsideFlag) {
    const Polygon big = rectangle(0, 0, 10, 10);
    const Polygon small = rectangle(1, 1, 2, 2);
    const Polygon straddling = rectangle(5, 5, 15, 15);
    // A plus sign: the bars cross, but no corner of one lies in the other.
    const Polygon across = rectangle(0, 4, 10, 6);
    const Polygon upright = rectangle(4, 0, 6, 10);
    const Polygon far = rectangle(20, 20, 30, 30);
    const struct {
        const char* what;
        const Polygon& a;
        const Polygon& b;
        bool overlap;
        KvGePoint2d witness;
        bool inside;
    } cases[] = {
        // Every vertex of a inside b: the last of them is the witness.
        {"a inside b", small, big, true, {1, 2}, true},
        // b inside a: b's first vertex, and a is not inside.
        {"b inside a", big, small, true, {1, 1}, false},
        {"one vertex inside", straddling, big, true, {5, 5}, false},
        // The first edge of b that crosses one of a: b's right side meets a's bottom first.
        {"crossing edges", across, upright, true, {6, 4}, false},
        {"disjoint", small, far, false, {-1, -1}, false},
        {"nothing in a", Polygon{}, big, false, {-1, -1}, true},
        {"nothing in b", big, Polygon{}, false, {-1, -1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KvGePoint2d witness(-1, -1);
        bool inside = !c.inside;
        EXPECT_EQ(polygonsOverlap(c.a, c.b, witness, &inside), c.overlap);
        EXPECT_NEAR(witness.x, c.witness.x, 1e-12);
        EXPECT_NEAR(witness.y, c.witness.y, 1e-12);
        EXPECT_EQ(inside, c.inside);
        // The flag is optional.
        KvGePoint2d again;
        EXPECT_EQ(polygonsOverlap(c.a, c.b, again), c.overlap);
    }
}

TEST(PolygonsOverlap, EdgesShorterThanThePointToleranceAreSkipped) {
    const Polygon across = rectangle(0, 4, 10, 6);
    // Repeated vertices make edges of no length; they change neither answer nor witness.
    const Polygon upright{{4, 0, 0}, {6, 0, 0}, {6, 0, 0}, {6, 10, 0}, {4, 10, 0}, {4, 10, 0}};
    KvGePoint2d witness;
    EXPECT_TRUE(polygonsOverlap(across, upright, witness));
    EXPECT_NEAR(witness.x, 6, 1e-12);
    EXPECT_NEAR(witness.y, 4, 1e-12);

    // A sliver below the bar, thinner than the tolerance and closer to it than that: its long
    // edges run parallel to the bar's bottom, and its short ones are skipped, so it does not
    // touch the bar. Were they intersected, within the tolerance they would reach it.
    const double below = 4 - 2e-11, top = 4 - 1e-11;
    const Polygon sliver{{3, below, 0}, {7, below, 0}, {7, top, 0}, {3, top, 0}};
    EXPECT_FALSE(polygonsOverlap(across, sliver, witness));
    EXPECT_FALSE(polygonsOverlap(sliver, across, witness));
    KvGePoint2d crossing;
    EXPECT_TRUE(KvGeLineSeg2d({7, below}, {7, top}).intersectWith(KvGeLineSeg2d({0, 4}, {10, 4}), crossing));
}

TEST(PolygonsOverlap, SegmentIntersectionWithinTheTolerance) {
    KvGePoint2d point(-1, -1);
    const KvGeLineSeg2d bottom({0, 0}, {10, 0});
    EXPECT_TRUE(KvGeLineSeg2d({3, -1}, {5, 1}).intersectWith(bottom, point));
    EXPECT_NEAR(point.x, 4, 1e-12);
    EXPECT_NEAR(point.y, 0, 1e-12);
    // Ends that meet, and ends that miss by less than the point tolerance, intersect.
    EXPECT_TRUE(KvGeLineSeg2d({10, 0}, {10, 5}).intersectWith(bottom, point));
    EXPECT_TRUE(KvGeLineSeg2d({10 + 1e-11, 0}, {10 + 1e-11, 5}).intersectWith(bottom, point));
    EXPECT_FALSE(KvGeLineSeg2d({10 + 1e-6, 0}, {10 + 1e-6, 5}).intersectWith(bottom, point));
    // Parallel segments, collinear overlapping ones too, have no single point in common.
    point = {-1, -1};
    EXPECT_FALSE(KvGeLineSeg2d({0, 1}, {10, 1}).intersectWith(bottom, point));
    EXPECT_FALSE(KvGeLineSeg2d({5, 0}, {15, 0}).intersectWith(bottom, point));
    EXPECT_EQ(point, KvGePoint2d(-1, -1));
    // The global tolerance is the host's one.
    EXPECT_EQ(&KvGeContext::gTol, &gTol);
}

}  // namespace
