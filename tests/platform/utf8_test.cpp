// The platform's UTF-8 conversions: text shows a broken sequence as U+FFFD, a path keeps the
// bytes of a name that is not UTF-8 from the user to the system call.

#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>

TEST(Utf8, PathsKeepEveryByteWhileShownTextReplacesWhatDoesNotDecode) {
    struct Case {
        const char* what;
        std::string bytes;
        std::wstring text;  // fromUtf8
    };
    const Case cases[] = {
        {"UTF-8", "/maps/caf\xC3\xA9 \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x97\xBA.kml",
         L"/maps/caf\u00E9 \u6771\u4EAC \U0001F5FA.kml"},
        {"Latin-1", "/maps/caf\xE9.kml", L"/maps/caf\uFFFD.kml"},
        {"a cut sequence", "a\xE6\x9D", L"a\uFFFD\uFFFD"},
        {"a lone continuation byte", "\x80x\xBF", L"\uFFFDx\uFFFD"},
        {"an overlong slash", "\xC0\xAF", L"\uFFFD\uFFFD"},
        {"an encoded surrogate", "\xED\xB3\xA9", L"\uFFFD\uFFFD\uFFFD"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"bytes that never start a sequence", "\xFE\xFF\xF8", L"\uFFFD\uFFFD\uFFFD"},
        {"the replacement character itself", "caf\xEF\xBF\xBD", L"caf\uFFFD"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::fromUtf8(c.bytes), c.text) << c.what;
        const std::wstring path = platform::pathFromBytes(c.bytes);
        EXPECT_EQ(platform::pathToBytes(path), c.bytes) << c.what;
        // Shown, a kept byte reads as the replacement character, as in the text.
        EXPECT_EQ(platform::toUtf8(path), platform::toUtf8(c.text)) << c.what;
    }
    // Latin-1 and the replacement character name two files.
    EXPECT_NE(platform::pathFromBytes("caf\xE9"), platform::pathFromBytes("caf\xEF\xBF\xBD"));
    EXPECT_EQ(platform::pathFromBytes("caf\xE9"), L"caf\xDCE9");
    // Wide text that is not a path: lone surrogates stay U+FFFD on the way out.
    EXPECT_EQ(platform::toUtf8(L"caf\xDCE9"), "caf\xEF\xBF\xBD");
    EXPECT_EQ(platform::pathToBytes(L"a\xD800" L"b\xDC7F"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}
