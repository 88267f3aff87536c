#include "util/text/number_text.h"

#include <charconv>

std::string numberToText(double value) {
    // The shortest round-trip form of any double fits in 24 characters with its sign.
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec != std::errc()) return {};
    return std::string(buffer, end);
}

KvString numberToWide(double value) {
    const std::string text = numberToText(value);
    return KvString(text.begin(), text.end());
}
