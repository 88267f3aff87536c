/*
 * Compares text without regard to letter case, one character at a time: wide text through towlower
 * and the current locale, narrow text through A to Z alone, so bytes of UTF-8 sequences must match
 * exactly.
 */
#include "platform/letter_case.h"

#include <cwctype>

namespace platform {

namespace {

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool sameTextNoCase(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i]))) return false;
    return true;
}

bool sameAsciiNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
}

bool startsWithAsciiNoCase(std::string_view text, std::string_view prefix) {
    // The size test comes first, so a prefix longer than the text answers false; an empty prefix
    // matches.
    return text.size() >= prefix.size() && sameAsciiNoCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace platform
