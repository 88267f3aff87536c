// Typed angles: units, and the base direction and sense of "ANGBASE" and "ANGDIR", in the
// conversion and in the angle prompt.

#include <gtest/gtest.h>

#include <cmath>

#include "draxel/editor.h"
#include "draxel/sysvars.h"
#include "draxel/units.h"
#include "draxel_testing/host_testing.h"
#include "draxel_testing/prompts.h"

using draxel_testing::HostSession;

namespace {

// Checks the two ways from typed text to radians, the plain conversion and the angle prompt. Both
// depend on the base direction and sense that setAngles writes to the working drawing, so a
// HostSession must exist before it is called. Expected values are in degrees, and this factor
// turns them into radians or the results back.
constexpr double kDeg = M_PI / 180.0;

void setAngles(double baseDegrees, bool clockwise) {
    kvdbWorkingDatabase()->setAngbase(baseDegrees * kDeg);
    kvdbWorkingDatabase()->setAngdir(clockwise);
}

}  // namespace

TEST(HostAngles, TextIsReadInItsUnitFromTheBaseDirectionInItsSense) {
    struct Case {
        const wchar_t* text;
        int unit;
        double base;
        bool clockwise;
        double degrees;  // NAN: not an angle
    };
    // A typed angle is added to the base, or subtracted from it when clockwise: 30 with base 90
    // clockwise gives 90 - 30 = 60. A leading minus covers the minutes too, so -33d30' is -33.5.
    // Text that is left over, minutes above 59 or a value too large for a double make the whole
    // text fail.
    const Case cases[] = {
        {L"90", 0, 0, false, 90},
        {L"-180", 0, 0, false, -180},
        {L" 48.8584 ", 0, 0, false, 48.8584},
        {L"12d", 0, 0, false, 12},
        {L"48d51'30\"", 1, 0, false, 48 + 51 / 60.0 + 30 / 3600.0},
        {L"-33d30'", 1, 0, false, -33.5},
        {L"10", 1, 0, false, 10},
        {L"48d61'", 1, 0, false, NAN},
        {L"100g", 2, 0, false, 90},
        {L"3.14159265358979r", 3, 0, false, 180},
        {L"90", 0, 90, false, 180},
        {L"90", 0, 0, true, -90},
        {L"30", 0, 90, true, 60},
        {L"", 0, 0, false, NAN},
        {L"north", 0, 0, false, NAN},
        {L"90x", 0, 0, false, NAN},
        {L"1e400", 0, 0, false, NAN},
        {L"90", 5, 0, false, NAN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.text, c.text + std::wcslen(c.text)) << " unit " << c.unit
                                        << " base " << c.base << (c.clockwise ? " clockwise" : ""));
        HostSession host;
        setAngles(c.base, c.clockwise);
        // A value no case expects, which shows that a failed conversion leaves the output
        // untouched.
        double radians = 42;
        const int status = kvdbRawAngToF(c.text, c.unit, &radians);
        // NAN compares unequal even to itself, so the marker needs isnan.
        if (std::isnan(c.degrees)) {
            EXPECT_EQ(status, RTERROR);
            EXPECT_EQ(radians, 42);
        } else {
            ASSERT_EQ(status, RTNORM);
            EXPECT_NEAR(radians / kDeg, c.degrees, 1e-9);
        }
    }
}

TEST(HostAngles, TheAnglePromptReadsTypedAnglesAsTheConversionDoesAndPointsAsDirections) {
    HostSession host;
    setAngles(90, true);
    // The three prompts below take these answers in order: an angle, a point, and an empty line
    // that accepts the default.
    draxel_testing::queueAnswers({L"30", L"0,5", L""});
    double radians = 0;
    ASSERT_EQ(kvedGetAngle(nullptr, L"\nAngle: ", radians), RTNORM);
    EXPECT_NEAR(radians / kDeg, 60, 1e-9);
    const KvGePoint3d base(0, 0, 0);
    // The point 0,5 lies straight up from the base point, so the result is 90; read as a typed
    // angle under these settings, 90 would give 0.
    ASSERT_EQ(kvedGetAngle(&base, L"\nAngle: ", radians), RTNORM);
    EXPECT_NEAR(radians / kDeg, 90, 1e-9) << "a point gives the direction itself";
    // The default is shown as the user would type it: 60 degrees clockwise from 90 is 30.
    ASSERT_EQ(kvedGetAngle(nullptr, L"\nAngle", 60 * kDeg, radians), RTNORM);
    EXPECT_NEAR(radians / kDeg, 60, 1e-9);
    EXPECT_EQ(draxel_testing::promptsAsked().back().text, L"\nAngle <30>: ");
}
