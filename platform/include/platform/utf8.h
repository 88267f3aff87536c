#pragma once
// UTF-8 and UTF-16 conversion of the platform, the host and the module. Unpaired
// surrogates, code points past U+10FFFF and malformed sequences become U+FFFD, one for each
// byte (or UTF-16 unit) that does not decode.
//
// File names are bytes to the system and need not be UTF-8. The path conversions carry each
// byte that does not decode as the lone surrogate U+DC80 + byte (U+DC80..U+DCFF) and turn
// that back into the same byte, so a name goes from the user to the system call unchanged;
// shown with toUtf8, such a byte still reads as U+FFFD.

#include <string>
#include <string_view>

namespace platform {

std::string toUtf8(std::wstring_view text);
std::wstring fromUtf8(std::string_view text);

// UTF-16 units (the registry's text) to wide text and back; a surrogate pair is one character.
std::wstring fromUtf16(std::u16string_view units);
std::u16string toUtf16(std::wstring_view text);

std::string pathToBytes(std::wstring_view path);
std::wstring pathFromBytes(std::string_view bytes);

}  // namespace platform
