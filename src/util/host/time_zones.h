#pragma once
// The host's time zones: the module's table of their codes, choosing one from a longitude,
// and the drawing's time zone.

#include <cstdint>

#include "draxel/kv_core.h"

namespace AdditionalDefine {

// One host time zone. buildTimeZoneTable fills the codes; the offset and description are
// the host's (KvDbDatabase::getTimeZoneInfo) and are filled by whoever needs them.
struct TimeZoneInfo {
    int32_t code = 0;
    double offset = 0;  // hours from UTC
    KvString description;
};

}  // namespace AdditionalDefine

using TimeZoneTable = KvArray<AdditionalDefine::TimeZoneInfo>;

// Replaces the table's contents with the 76 host codes, in the order the longitude rule
// relies on.
void buildTimeZoneTable(TimeZoneTable& table);

// Sets the working drawing's time zone to the first zone of the longitude's hour band; the
// zone stays as it was when none matches. False without a working database.
bool setTimeZoneFromLongitude(double longitudeDegrees);

// The code of the first zone of the longitude's hour band; false when none matches or there
// is no working database (code untouched then).
bool timeZoneForLongitude(int& code, double longitudeDegrees);

// The working drawing's time zone; code untouched without a working database.
void getDrawingTimeZone(int& code);
// False without a working database.
bool setDrawingTimeZone(int code);
