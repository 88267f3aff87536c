#pragma once
// UTF-8 conversion of the platform and the host. Unpaired surrogates, code points past
// U+10FFFF and malformed sequences become U+FFFD.

#include <string>
#include <string_view>

namespace platform {

std::string toUtf8(std::wstring_view text);
std::wstring fromUtf8(std::string_view text);

}  // namespace platform
