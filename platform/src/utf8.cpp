/*
 * Converts between UTF-8, UTF-16 and wide text that holds one code point in each wchar_t. encode
 * and decode do the UTF-8 work for two pairs of functions that differ in keepBytes. The text pair
 * replaces what cannot be converted, while the path pair has decode turn such bytes into escapes
 * and encode turn the escapes back into the bytes.
 */
#include "platform/utf8.h"

#include <cstdint>

namespace platform {

namespace {

constexpr uint32_t kEscapedByte = 0xDC00;  // + the byte, for 0x80..0xFF

bool isEscapedByte(uint32_t c) { return c >= kEscapedByte + 0x80 && c <= kEscapedByte + 0xFF; }
bool isSurrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

std::string encode(std::wstring_view text, bool keepBytes) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        auto c = static_cast<uint32_t>(wc);
        // Tested before the surrogate check below, which would replace the escape: 0xDCE9 gives
        // back the byte E9.
        if (keepBytes && isEscapedByte(c)) {
            out += static_cast<char>(c - kEscapedByte);
            continue;
        }
        if (c > 0x10FFFF || isSurrogate(c)) c = 0xFFFD;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // The lead byte carries the top 4 bits and the two others 6 each: U+20AC gives E2 82
            // AC.
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::wstring decode(std::string_view text, bool keepBytes) {
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        // The high bits of the lead byte tell how many bytes follow; -1 marks a continuation byte
        // or one from F8 up, which cannot start a sequence.
        int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        // The mask keeps the lead's own bits: 0x1F, 0x0F or 0x07 for one, two or three further
        // bytes.
        uint32_t cp = extra <= 0 ? c : c & (0x3F >> extra);
        bool ok = extra >= 0;
        for (int k = 1; ok && k <= extra; ++k) {
            if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                ok = false;
            } else {
                cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
            }
        }
        // Overlong forms (a longer sequence than the code point needs) are refused too.
        static constexpr uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
        // C0 AF would decode to 0x2F, which is below 0x80 and needs only one byte.
        if (ok && extra > 0 && cp < kSmallest[extra]) ok = false;
        if (!ok || cp > 0x10FFFF || isSurrogate(cp)) {
            // c is at least 0x80 here, since smaller bytes always decode. An encoded surrogate is
            // escaped byte by byte as well, so it cannot be mistaken for an escape. Only one byte
            // is consumed: a cut-off E2 82 gives two characters.
            out += keepBytes ? static_cast<wchar_t>(kEscapedByte + c) : L'\xFFFD';
            ++i;
            continue;
        }
        out += static_cast<wchar_t>(cp);
        i += extra + 1;
    }
    return out;
}

}  // namespace

std::wstring fromUtf16(std::u16string_view units) {
    std::wstring out;
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // U+1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (isSurrogate(c)) {
            c = 0xFFFD;
        }
        out += static_cast<wchar_t>(c);
    }
    return out;
}

std::u16string toUtf16(std::wstring_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        auto c = static_cast<uint32_t>(wc);
        if (c > 0x10FFFF || isSurrogate(c)) c = 0xFFFD;
        if (c >= 0x10000) {
            // The offset leaves 20 bits, ten for each half.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

std::string toUtf8(std::wstring_view text) { return encode(text, false); }
std::wstring fromUtf8(std::string_view text) { return decode(text, false); }
std::string pathToBytes(std::wstring_view path) { return encode(path, true); }
std::wstring pathFromBytes(std::string_view bytes) { return decode(bytes, true); }

}  // namespace platform
