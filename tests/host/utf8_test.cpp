// The platform's UTF-8 conversion, which the host and the platform share.

#include <gtest/gtest.h>

#include "platform/utf8.h"

TEST(PlatformUtf8, RoundTripsAndReplacesWhatIsNotText) {
    const std::wstring text = L"Gen\u00e8ve \u6771\u4eac \U0001F30D";
    EXPECT_EQ(platform::fromUtf8(platform::toUtf8(text)), text);
    struct Case {
        std::string bytes;
        std::wstring want;
    };
    const Case cases[] = {
        {"\xC0\xAF", L"\uFFFD\uFFFD"},          // overlong '/'
        {"\xE0\x80\xAF", L"\uFFFD\uFFFD\uFFFD"},  // overlong '/' in three bytes
        {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},  // a surrogate
        {"a\xE2\x82", L"a\uFFFD\uFFFD"},          // cut short
        {"\xC3\xA9", L"\u00e9"},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::fromUtf8(c.bytes), c.want);
    EXPECT_EQ(platform::toUtf8(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xEF\xBF\xBD");
}
