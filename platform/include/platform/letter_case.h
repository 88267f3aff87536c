#pragma once
// Comparing texts with letter case aside, for the platform, the host and the module.

#include <string_view>

namespace platform {

// Same length and, character by character, the same after towlower (the process's locale
// decides which letters have a case): command names, keywords, element and file names.
bool sameTextNoCase(std::wstring_view a, std::wstring_view b);

// The same for bytes, where only the ASCII letters have a case: protocol names and other
// texts the machine reads.
bool sameAsciiNoCase(std::string_view a, std::string_view b);
bool startsWithAsciiNoCase(std::string_view text, std::string_view prefix);

}  // namespace platform
