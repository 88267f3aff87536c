// The host's prompts as the module's prompts use them: what each one asked (base point,
// rubber band, keywords, default) and how the answers come back.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "draxel/editor.h"
#include "draxel_testing/host_testing.h"
#include "draxel_testing/prompts.h"

namespace {

using draxel_testing::promptsAsked;
using draxel_testing::queueAnswers;

// Answers are queued before a prompt is called, and the prompt takes them from the queue instead
// of a user. Afterwards the tests look at three things: the status and value returned, the host's
// record of what was asked, and the transcript of what was printed. Flags and keywords set through
// kvedInitGet apply to the next prompt alone, so the call is repeated before each prompt that
// needs them. The fixture holds the host, so queue and records start fresh in each test.
class HostPromptsTest : public ::testing::Test {
protected:
    draxel_testing::HostSession m_host;
};

TEST_F(HostPromptsTest, APointPromptKeepsItsBasePointAndRubberBand) {
    const KvGePoint3d base(1, 2, 3);
    // The first answer has no z, so it takes 3 from the base point; the second brings its own.
    queueAnswers({L"4,5", L"6,7,8"});
    kvedInitGet(KvEdInit::kDashedLine, nullptr);
    KvGePoint3d p;
    ASSERT_EQ(kvedGetPoint(&base, L"\nSecond point: ", p), RTNORM);
    EXPECT_EQ(p, KvGePoint3d(4, 5, 3)) << "z from the base point";
    ASSERT_EQ(kvedGetCorner(nullptr, L"\nCorner: ", p), RTNORM);
    EXPECT_EQ(p, KvGePoint3d(6, 7, 8));
    const auto asked = promptsAsked();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].kind, L"point");
    EXPECT_EQ(asked[0].text, L"\nSecond point: ");
    ASSERT_TRUE(asked[0].basePoint);
    EXPECT_EQ(*asked[0].basePoint, base);
    EXPECT_TRUE(asked[0].dashed);
    EXPECT_EQ(asked[1].kind, L"corner");
    EXPECT_FALSE(asked[1].basePoint);
    EXPECT_FALSE(asked[1].dashed) << "the flag is for one prompt";
}

TEST_F(HostPromptsTest, AnAngleWithADefaultAnswersItOnEnter) {
    struct Case {
        const char* name;
        KvString answer;
        int status;
        double radians;
    };
    const double defaultAngle = std::numbers::pi / 6;  // 30 degrees
    // Angles are typed in degrees and returned in radians: 90 gives pi/2. A typed point counts as
    // a direction from the base, so 3,3 from the origin is 45 degrees, pi/4. The -1 in the last
    // rows is the value angle starts with and means the prompt left it alone.
    const Case cases[] = {
        {"Enter", L"", RTNORM, defaultAngle},
        {"typed degrees", L"90", RTNORM, std::numbers::pi / 2},
        {"a point from the base", L"3,3", RTNORM, std::numbers::pi / 4},
        {"the keyword", L"F", RTKWORD, -1},
        {"cancel", L"^C", RTCAN, -1},
        {"input the host could not take", L"^E", RTERROR, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The record and transcript are cleared in each round because the host lives for the whole
        // test, while the checks below expect one prompt and its text at the very start.
        draxel_testing::clearPromptsAsked();
        draxel_testing::clearTranscript();
        queueAnswers({c.answer});
        kvedInitGet(0, L"First");
        const KvGePoint3d base(0, 0, 0);
        double angle = -1;
        EXPECT_EQ(kvedGetAngle(&base, L"\nAngle or [First point]", defaultAngle, angle), c.status);
        EXPECT_NEAR(angle, c.radians, 1e-12);
        // The host adds the default in degrees, <30>, and the colon to the message it was given.
        EXPECT_EQ(draxel_testing::transcript().rfind(L"\nAngle or [First point] <30>: ", 0), 0u);
        const auto asked = promptsAsked();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].kind, L"angle");
        EXPECT_EQ(asked[0].keywords, L"First");
        ASSERT_TRUE(asked[0].defaultValue);
        EXPECT_DOUBLE_EQ(*asked[0].defaultValue, defaultAngle);
        if (c.status == RTKWORD) {
            KvString keyword;
            // The status says only that a keyword was chosen; the word itself is fetched
            // separately and comes back in full although F was typed.
            kvedGetInput(keyword);
            EXPECT_EQ(keyword, L"First");
        }
    }
    // Without a default, Enter is no input.
    queueAnswers({L""});
    double angle = 0;
    EXPECT_EQ(kvedGetAngle(nullptr, L"\nAngle: ", angle), RTNONE);
    // A keyword prompt fails the same way.
    queueAnswers({L"^E"});
    kvedInitGet(0, L"Map File _Map File");
    KvString keyword = L"kept";
    EXPECT_EQ(kvedGetKword(L"\nSource: ", keyword), RTERROR);
    // A failed prompt does not write to the caller's string.
    EXPECT_EQ(keyword, L"kept");
}

// A typed number that is not finite is bad input like any other: the prompt says so and asks
// again, and the next good answer is the one taken.
TEST_F(HostPromptsTest, NumbersThatAreNotFiniteAreAskedAgain) {
    const KvGePoint3d base(0, 0, 0);
    const KvString badPoint = L"Invalid point.\n", badReal = L"Requires numeric value.\n",
                   badAngle = L"Requires valid numeric angle or second point.\n";
    KvGePoint3d point;
    // point and value are captured by reference in the lambdas of the table, so both have to be
    // declared before it and are reset for each case.
    double value = 0;
    struct Case {
        const char* name;
        KvString typed, good;
        std::function<int()> ask;
        KvString retry;
    };
    // The cases cover words for NaN and infinity in different spellings, a bad z beside good x and
    // y, and 1e999, which is too large for a double and overflows to infinity. The last one gives
    // a bad point to an angle prompt, which then has its own message and not the one for points.
    const Case cases[] = {
        {"point nan", L"nan,nan", L"1,1", [&] { return kvedGetPoint(nullptr, L"\nPoint: ", point); }, badPoint},
        {"point inf", L"inf,0", L"1,1", [&] { return kvedGetPoint(&base, L"\nPoint: ", point); }, badPoint},
        {"point z", L"0,0,-infinity", L"1,1", [&] { return kvedGetPoint(nullptr, L"\nPoint: ", point); }, badPoint},
        {"point overflow", L"1e999,0", L"1,1", [&] { return kvedGetPoint(nullptr, L"\nPoint: ", point); }, badPoint},
        {"corner", L"0,NAN", L"1,1", [&] { return kvedGetCorner(&base, L"\nCorner: ", point); }, badPoint},
        {"real", L"inf", L"1", [&] { return kvedGetReal(L"\nValue: ", value); }, badReal},
        {"angle", L"nan", L"1", [&] { return kvedGetAngle(&base, L"\nAngle: ", value); }, badAngle},
        {"angle by a point", L"inf,1", L"1,1", [&] { return kvedGetAngle(&base, L"\nAngle: ", value); }, badAngle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        draxel_testing::clearTranscript();
        queueAnswers({c.typed, c.good});
        // -5 is no expected answer, so a prompt that returned RTNORM without storing a value would
        // be caught below.
        point = KvGePoint3d(-5, -5, -5);
        value = -5;
        ASSERT_EQ(c.ask(), RTNORM);
        // The pieces must follow each other directly: the echoed bad input, the message, then the
        // good input. A bad number taken silently, or a wrong message, breaks the match.
        EXPECT_NE(draxel_testing::transcript().find(c.typed + L"\n" + c.retry + c.good + L"\n"), KvString::npos)
            << "asked again after the bad number";
        if (c.retry == badPoint) {
            EXPECT_EQ(point, KvGePoint3d(1, 1, 0));
        } else {
            // The angle and real cases have different results, 1 degree against the plain number 1
            // for instance, so the check asks just for a finite value that was stored.
            EXPECT_TRUE(std::isfinite(value));
            EXPECT_NE(value, -5);
        }
    }
}

}  // namespace
