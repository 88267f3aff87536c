// Reading linear values as the drawing writes them.

#include <gtest/gtest.h>

#include "draxel/kv_core.h"
#include "draxel/units.h"

// Feeds texts to kvdbDisToF and checks status and value together. A text counts only as a whole,
// so 12abc fails instead of giving 12, and 1e999 fails because no double can hold it. Hexadecimal,
// inf and nan are refused, although the standard C conversion accepts them.
TEST(DisToF, ReadsDecimalNumbersWithBlanksAroundAndNothingElse) {
    struct Case {
        const wchar_t* text;
        int unit;
        bool reads;
        double value;
    };
    const Case cases[] = {
        {L"151.2093", 2, true, 151.2093},
        {L"-33.8688", 2, true, -33.8688},
        {L"+12", 2, true, 12},
        {L" \t\n 37.42 \r\n", 2, true, 37.42},
        {L"1.5e3", 2, true, 1500},
        {L"2.5E-1", 1, true, 0.25},
        {L".5", 2, true, 0.5},
        {L"7.", 2, true, 7},
        {L"", 2, false, 0},
        {L"  ", 2, false, 0},
        {L"-", 2, false, 0},
        {L".", 2, false, 0},
        {L"1e", 2, false, 0},
        {L"12 34", 2, false, 0},
        {L"12abc", 2, false, 0},
        {L"0x10", 2, false, 0},
        {L"inf", 2, false, 0},
        {L"nan", 2, false, 0},
        {L"1e999", 2, false, 0},
        {L"1,5", 2, false, 0},
        {L"12", 4, false, 0},  // architectural: not read by this host
    };
    for (const Case& c : cases) {
        // The marker -99 must survive a refused text: the output is written only on success.
        double value = -99;
        EXPECT_EQ(kvdbDisToF(c.text, c.unit, &value), c.reads ? RTNORM : RTERROR) << c.text;
        EXPECT_DOUBLE_EQ(value, c.reads ? c.value : -99) << c.text;
    }
    // A null text or a null output pointer gives RTERROR.
    double value = 0;
    EXPECT_EQ(kvdbDisToF(nullptr, 2, &value), RTERROR);
    EXPECT_EQ(kvdbDisToF(L"1", 2, nullptr), RTERROR);
}
