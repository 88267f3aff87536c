#include "util/utf8.h"

#include <cstdint>

#include "platform/utf8.h"

namespace {

constexpr uint32_t kReplacement = 0xFFFD;

// Decodes one code point at p (not at the terminating zero); advances p past what it used.
uint32_t decodeOne(const unsigned char*& p) {
    const unsigned char c = *p;
    int extra;
    uint32_t cp, min;
    if (c < 0x80) {
        ++p;
        return c;
    } else if ((c & 0xE0) == 0xC0) {
        extra = 1, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3, cp = c & 0x07, min = 0x10000;
    } else {
        ++p;
        return kReplacement;
    }
    const unsigned char* q = p + 1;
    for (int i = 0; i < extra; ++i, ++q) {
        // A zero terminator fails this test too, so we never read past it.
        if ((*q & 0xC0) != 0x80) {
            p = q;
            return kReplacement;
        }
        cp = (cp << 6) | (*q & 0x3F);
    }
    p = q;
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
    return cp;
}

}  // namespace

void wideToUtf8(const wchar_t* text, std::vector<char>& out) {
    if (!text) return;
    const std::string bytes = platform::toUtf8(text);
    out.assign(bytes.begin(), bytes.end());
    out.push_back('\0');
}

void utf8ToWide(const char* text, std::vector<wchar_t>& out) {
    if (!text) return;
    out.clear();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) out.push_back(static_cast<wchar_t>(decodeOne(p)));
    out.push_back(L'\0');
}

std::string toUtf8(const KvString& text) {
    // Up to the first zero, as the vector form reads it.
    return platform::toUtf8(text.c_str());
}

KvString fromUtf8(const std::string& text) {
    std::vector<wchar_t> out;
    utf8ToWide(text.c_str(), out);
    return KvString(out.data(), out.size() - 1);
}
