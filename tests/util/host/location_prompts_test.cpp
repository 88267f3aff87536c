// The location point and north direction prompts, in the world and in a turned UCS, and the
// densifying of a polygon.

#include <gtest/gtest.h>

#include <numbers>

#include "draxel/editor.h"
#include "draxel/ucs.h"
#include "draxel_testing/host_testing.h"
#include "draxel_testing/prompts.h"
#include "support/module_resources.h"
#include "util/host/location_prompts.h"

namespace {

using draxel_testing::queueAnswers;

// Runs the location and north prompts against scripted answers and checks the value, the status
// and the prompts shown, and tests polygon densifying as plain geometry. queueAnswers must come
// before the prompt call, which consumes the answers in order. Points are typed in the current
// UCS, while results are expected in world terms. Each table row opens its own session, so a
// turned UCS or unused answer does not reach the next row. The module's strings are loaded first
// because the prompt texts are compared literally.
class LocationPromptsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(mappix_test::useModuleResources()); }
    // A UCS turned 90 degrees about Z and moved by (10, 20, 0): UCS +X is world +Y.
    static void turnUcs() {
        KvGeMatrix3d ucs = KvGeMatrix3d::rotation(std::numbers::pi / 2, KvGeVector3d::kZAxis, KvGePoint3d::kOrigin);
        // The fourth column is the origin, applied after the rotation: UCS (1, 2, 3) turns to (-2,
        // 1, 3) and moves to world (8, 21, 3).
        ucs.m[0][3] = 10;
        ucs.m[1][3] = 20;
        // A failed ASSERT here returns from this helper only; the calling row goes on.
        ASSERT_EQ(kvedSetCurrentUCS(ucs), Drxl::eOk);
    }

    draxel_testing::HostSession m_host;
};

TEST(DensifyPolygon, NineUnitStepsAnEdgeWithoutTheClosingPoint) {
    // The stray point shows that old contents are dropped, not appended to.
    KvArray<KvGePoint3d> out{{7, 7, 7}};
    densifyPolygon({{0, 0, 0}, {9, 0, 0}, {9, 9, 0}, {0, 9, 0}}, out);
    // Each edge gives its start and eight inner points and leaves its end to the next edge: 4 x 9
    // = 36. Edge n therefore starts at index 9n, so index 27 is (0, 9, 0), and index 35 stops one
    // unit short of the first corner.
    ASSERT_EQ(out.size(), 36u);
    for (int i = 0; i <= 9; ++i) EXPECT_EQ(out[i], KvGePoint3d(i, 0, 0)) << i;
    EXPECT_EQ(out[10], KvGePoint3d(9, 1, 0));
    EXPECT_EQ(out[27], KvGePoint3d(0, 9, 0));
    EXPECT_EQ(out[35], KvGePoint3d(0, 1, 0));
    // An empty polygon must also clear the 36 points of the call before.
    densifyPolygon({}, out);
    EXPECT_TRUE(out.empty());
}

TEST_F(LocationPromptsTest, TheLocationPointIsKeptOnEnterAndTakenInWorldCoordinates) {
    struct Case {
        const char* name;
        bool turned;
        KvString answer;
        bool result;
        KvGePoint3d p;
    };
    const KvGePoint3d start(100, 200, 0);
    const Case cases[] = {
        {"Enter keeps it", false, L"", true, start},
        {"cancel", false, L"^C", false, start},
        {"a point", false, L"1,2,3", true, {1, 2, 3}},
        {"a point in a turned UCS", true, L"1,2,3", true, {8, 21, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        draxel_testing::HostSession host;
        if (c.turned) turnUcs();
        queueAnswers({c.answer});
        KvGePoint3d p = start;
        EXPECT_EQ(promptLocationPoint(p), c.result);
        EXPECT_NEAR(p.distanceTo(c.p), 0, 1e-9);
        // Searching backwards from position 0 makes this a test of how the transcript starts. The
        // default is shown in world coordinates in the turned row too, where the UCS values would
        // be (180, -90, 0).
        EXPECT_EQ(draxel_testing::transcript().rfind(
                      L"\nSelect a point for the location <100.0000, 200.0000, 0.0000>: ", 0),
                  0u);
    }
}

// A typed angle runs counterclockwise from +X, but north is kept clockwise from +Y, so north is 90
// minus the angle: 90 gives 0 and 0 gives 90. A pair of points with no direction in the plane is
// asked for again from the first point, which makes 1 + 2 + 2 = 5 prompts.
TEST_F(LocationPromptsTest, NorthFromAnAngleOrFromTwoPoints) {
    struct Case {
        const char* name;
        bool turned;
        std::vector<KvString> answers;
        int status;
        double north;
        size_t prompts;
    };
    const double start = 30;
    const Case cases[] = {
        {"typed angle 90", false, {L"90"}, RTNORM, 0, 1},
        {"typed angle 0", false, {L"0"}, RTNORM, 90, 1},
        {"Enter keeps it", false, {L""}, RTNORM, start, 1},
        {"second point along +X", false, {L"First", L"2,3", L"12,3"}, RTNORM, 90, 3},
        {"second point along -Y", false, {L"F", L"0,0", L"0,-4"}, RTNORM, 180, 3},
        {"second point along -X", false, {L"F", L"0,0", L"-1,0"}, RTNORM, 270, 3},
        {"the same point twice is asked again", false, {L"F", L"5,5", L"5,5", L"5,5", L"5,6"}, RTNORM, 0, 5},
        {"straight up is asked again", false, {L"F", L"0,0,0", L"0,0,7", L"0,0", L"1,1"}, RTNORM, 45, 5},
        {"along UCS +X in a turned UCS", true, {L"F", L"0,0", L"1,0"}, RTNORM, 0, 3},
        {"cancel", false, {L"^C"}, RTCAN, start, 1},
        {"cancel at the second point", false, {L"F", L"0,0", L"^C"}, RTCAN, start, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        draxel_testing::HostSession host;
        if (c.turned) turnUcs();
        queueAnswers(c.answers);
        double north = start;
        EXPECT_EQ(promptNorthDirection(north, KvGeVector3d(0, 0, 1), KvGePoint3d(10, 20, 0)), c.status);
        // A cancel at either stage must leave the starting 30 untouched.
        EXPECT_NEAR(north, c.north, 1e-9);
        const auto asked = draxel_testing::promptsAsked();
        ASSERT_EQ(asked.size(), c.prompts);
        EXPECT_EQ(asked[0].text, L"\nSpecify the north direction angle or [First point] <60>: ");
        EXPECT_EQ(asked[0].keywords, L"First");
        ASSERT_TRUE(asked[0].defaultValue);
        // The stored north of 30 is offered as the angle 90 - 30 = 60: degrees in the text,
        // radians in the default value.
        EXPECT_NEAR(*asked[0].defaultValue, std::numbers::pi / 3, 1e-12);
        ASSERT_TRUE(asked[0].basePoint);
        // World (10, 20, 0) is the origin of the turned UCS, hence (0, 0, 0) there.
        EXPECT_NEAR(asked[0].basePoint->distanceTo(c.turned ? KvGePoint3d(0, 0, 0) : KvGePoint3d(10, 20, 0)), 0, 1e-9)
            << "the base point in the current UCS";
        // After the first prompt the points come in pairs; rows with a single prompt skip this
        // loop.
        for (size_t i = 1; i + 1 < asked.size(); i += 2) {
            EXPECT_EQ(asked[i].text, L"\nSpecify first point");
            EXPECT_EQ(asked[i + 1].text, L"\nSpecify second point for north direction");
            EXPECT_TRUE(asked[i + 1].dashed);
            EXPECT_TRUE(asked[i + 1].basePoint);
        }
    }
}

}  // namespace
