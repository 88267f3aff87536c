// Comparing with letter case aside: whole texts only, and for bytes the ASCII letters only.

#include "platform/letter_case.h"

#include <gtest/gtest.h>

#include <string>

TEST(LetterCase, WideTextsMatchWholeWithCaseAside) {
    struct Case {
        std::wstring a, b;
        bool same;
    };
    const Case cases[] = {
        {L"eXit", L"exit", true},
        {L"Hybrid", L"HYBRID", true},
        {L".KMZ", L".kmz", true},
        {L"", L"", true},
        {L"Road", L"Roads", false},  // a prefix is not the text
        {L"Roads", L"Road", false},
        {L"", L"x", false},
        {std::wstring(L"sdi\0x", 5), L"sdi", false},  // a zero inside counts
        {L"Aerial", L"Aerial ", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::sameTextNoCase(c.a, c.b), c.same) << std::string(c.a.begin(), c.a.end());
}

TEST(LetterCase, BytesFoldOnlyAsciiLetters) {
    EXPECT_TRUE(platform::sameAsciiNoCase("HTTPS", "https"));
    EXPECT_FALSE(platform::sameAsciiNoCase("https", "http"));
    EXPECT_FALSE(platform::sameAsciiNoCase("caf\xC9", "caf\xE9"));  // Latin-1 capital and small e acute
    EXPECT_FALSE(platform::sameAsciiNoCase("@", "`"));              // 0x40 and 0x60 are no letters
    EXPECT_TRUE(platform::startsWithAsciiNoCase("HTTPS://a.test/x", "https://"));
    EXPECT_TRUE(platform::startsWithAsciiNoCase("epsg:4326", "EPSG:"));
    EXPECT_FALSE(platform::startsWithAsciiNoCase("https:/", "https://"));
    EXPECT_FALSE(platform::startsWithAsciiNoCase("http://a.test", "https://"));
}
