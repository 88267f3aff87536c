// The host's time zones as the map dialog's list and the location report show them: each with
// its offset and the places it is known by.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>

#include "draxel/db.h"

namespace {

KvString offsetText(int code) {
    const int a = code < 0 ? -code : code;
    wchar_t buf[16];
    std::swprintf(buf, 16, L"(UTC%lc%02d:%02d) ", code < 0 ? L'-' : L'+', a / 1000, (a % 1000) / 10);
    return buf;
}

TEST(HostTimeZones, EveryZoneIsDescribedByItsOffsetAndItsOwnPlaces) {
    std::map<int, KvString> zones;
    for (int code = -14000; code <= 14000; ++code) {
        double hours = 0;
        KvString text;
        if (KvDbDatabase::getTimeZoneInfo(code, hours, text) == Drxl::eOk) zones[code] = text;
    }
    ASSERT_EQ(zones.size(), 76u);
    std::set<KvString> places;
    for (const auto& [code, text] : zones) {
        SCOPED_TRACE(code);
        const KvString prefix = offsetText(code);
        ASSERT_EQ(text.rfind(prefix, 0), 0u) << text;
        const KvString rest = text.substr(prefix.size());
        EXPECT_FALSE(rest.empty());
        EXPECT_EQ(rest.find(L"Time zone"), KvString::npos) << text;
        EXPECT_TRUE(places.insert(rest).second) << "two zones share " << text;
    }
    // Zones of one offset in the host's order, and the ones the drawings of the examples use.
    const std::pair<int, const wchar_t*> known[] = {
        {-8000, L"(UTC-08:00) Pacific Time (US & Canada)"},
        {-7001, L"(UTC-07:00) Arizona"},
        {-3300, L"(UTC-03:30) Newfoundland"},
        {0, L"(UTC+00:00) Universal Coordinated Time"},
        {1, L"(UTC+00:00) Dublin, Edinburgh, Lisbon, London"},
        {1001, L"(UTC+01:00) Brussels, Copenhagen, Madrid, Paris"},
        {5300, L"(UTC+05:30) Chennai, Kolkata, Mumbai, New Delhi"},
        {5450, L"(UTC+05:45) Kathmandu"},
        {9301, L"(UTC+09:30) Darwin"},
        {10001, L"(UTC+10:00) Canberra, Melbourne, Sydney"},
        {13000, L"(UTC+13:00) Nuku'alofa"},
    };
    for (const auto& [code, text] : known) EXPECT_EQ(zones[code], text);
}

}  // namespace
