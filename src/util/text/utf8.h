#pragma once
// The module's spelling of the platform's UTF-8 conversion (platform/utf8.h holds the rule for
// malformed input: each byte that does not decode becomes U+FFFD). Every form here reads its
// input up to the first zero; the vector forms leave a terminating zero at the end of the
// output, and an absent input leaves the output as it was. They touch nothing shared, so any
// thread may call them.

#include <string>
#include <string_view>
#include <vector>

#include "draxel/kv_core.h"
#include "platform/utf8.h"

inline void wideToUtf8(const wchar_t* text, std::vector<char>& out) {
    if (!text) return;
    const std::string bytes = platform::toUtf8(text);
    out.assign(bytes.begin(), bytes.end());
    out.push_back('\0');
}

inline void utf8ToWide(const char* text, std::vector<wchar_t>& out) {
    if (!text) return;
    const std::wstring wide = platform::fromUtf8(text);
    out.assign(wide.begin(), wide.end());
    out.push_back(L'\0');
}

inline std::string toUtf8(const KvString& text) { return platform::toUtf8(text.c_str()); }
inline KvString fromUtf8(const std::string& text) { return platform::fromUtf8(text.c_str()); }
