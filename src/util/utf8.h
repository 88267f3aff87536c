#pragma once
// UTF-8 <-> wide text. Both conversions take their input as zero-terminated and leave a
// terminating zero at the end of the output vector; an absent input leaves the output as it
// was. Malformed input becomes U+FFFD. They touch nothing shared, so any thread may call them.

#include <string>
#include <vector>

#include "draxel/kv_core.h"

void wideToUtf8(const wchar_t* text, std::vector<char>& out);
void utf8ToWide(const char* text, std::vector<wchar_t>& out);

// The same, as strings without the terminating zero.
std::string toUtf8(const KvString& text);
KvString fromUtf8(const std::string& text);
