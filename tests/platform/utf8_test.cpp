// The platform's text conversions, which the host and the module share: text shows a broken
// UTF-8 sequence as U+FFFD, a path keeps the bytes of a name that is not UTF-8 from the user
// to the system call, and UTF-16 pairs its surrogates.

#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Encoded units and the wide text they decode to.
template <class Units>
struct Case {
    const char* what;
    Units units;
    std::wstring text;
};

}  // namespace

TEST(Utf8, PathsKeepEveryByteWhileShownTextReplacesWhatDoesNotDecode) {
    const Case<std::string> cases[] = {
        {"UTF-8", "/maps/caf\xC3\xA9 \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x97\xBA.kml",
         L"/maps/caf\u00E9 \u6771\u4EAC \U0001F5FA.kml"},
        {"Latin-1", "/maps/caf\xE9.kml", L"/maps/caf\uFFFD.kml"},
        {"a cut sequence", "a\xE6\x9D", L"a\uFFFD\uFFFD"},
        {"a cut euro sign", "a\xE2\x82", L"a\uFFFD\uFFFD"},
        {"a cut sequence between text", "\x80z\xE2\x82", L"\uFFFDz\uFFFD\uFFFD"},
        {"a lone continuation byte", "\x80x\xBF", L"\uFFFDx\uFFFD"},
        {"an overlong slash", "\xC0\xAF", L"\uFFFD\uFFFD"},
        {"an overlong slash in three bytes", "\xE0\x80\xAF", L"\uFFFD\uFFFD\uFFFD"},
        {"an encoded low surrogate", "\xED\xB3\xA9", L"\uFFFD\uFFFD\uFFFD"},
        {"an encoded high surrogate", "\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"bytes that never start a sequence", "\xFE\xFF\xF8", L"\uFFFD\uFFFD\uFFFD"},
        {"the replacement character itself", "caf\xEF\xBF\xBD", L"caf\uFFFD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::fromUtf8(c.units), c.text) << c.what;
        const std::wstring path = platform::pathFromBytes(c.units);
        EXPECT_EQ(platform::pathToBytes(path), c.units) << c.what;
        // Shown, a kept byte reads as the replacement character, as in the text.
        EXPECT_EQ(platform::toUtf8(path), platform::toUtf8(c.text)) << c.what;
    }
    // Latin-1 and the replacement character name two files.
    EXPECT_NE(platform::pathFromBytes("caf\xE9"), platform::pathFromBytes("caf\xEF\xBF\xBD"));
    EXPECT_EQ(platform::pathFromBytes("caf\xE9"), L"caf\xDCE9");
    // Text that is UTF-8 goes back to the same bytes.
    const std::wstring text = L"Gen\u00e8ve \u6771\u4eac \U0001F30D";
    EXPECT_EQ(platform::fromUtf8(platform::toUtf8(text)), text);
    // Wide text that is not a path: lone surrogates stay U+FFFD on the way out.
    EXPECT_EQ(platform::toUtf8(L"caf\xDCE9"), "caf\xEF\xBF\xBD");
    EXPECT_EQ(platform::toUtf8(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(platform::pathToBytes(L"a\xD800" L"b\xDC7F"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

TEST(Utf16, PairsSurrogatesAndReplacesLoneOnes) {
    const Case<std::u16string> cases[] = {
        {"text", u"gr\u00fc \u6771", L"gr\u00fc \u6771"},
        {"a pair", u"a\xD83C\xDF0D", L"a\U0001F30D"},
        {"a lone high surrogate", u"a\xD83C" u"b", L"a\uFFFDb"},
        {"a high surrogate at the end", u"a\xD83C", L"a\uFFFD"},
        {"a lone low surrogate", u"\xDF0D" u"b", L"\uFFFDb"},
        {"a pair the wrong way round", u"\xDF0D\xD83C", L"\uFFFD\uFFFD"},
        {"two high surrogates, then a pair", u"\xD83C\xD83C\xDF0D", L"\uFFFD\U0001F30D"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::fromUtf16(c.units), c.text) << c.what;
        EXPECT_EQ(platform::fromUtf16(platform::toUtf16(c.text)), c.text) << c.what;
    }
    EXPECT_EQ(platform::toUtf16(L"a\U0001F30D"), u"a\xD83C\xDF0D");
    // Wide text that no UTF-16 can hold goes out as U+FFFD, not cut to 16 bits.
    EXPECT_EQ(platform::toUtf16(std::wstring{L'a', static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110041)}),
              u"a\xFFFD\xFFFD");
}
