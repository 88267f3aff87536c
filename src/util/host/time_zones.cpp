#include "util/host/time_zones.h"

#include <cmath>

#include "draxel/db.h"
#include "draxel/documents.h"

namespace {

// The host's zones in the order the longitude rule walks them: the first zone of an hour
// band is the one chosen, so -3300 (Newfoundland) stands before -3000 on purpose.
constexpr int32_t kTimeZoneCodes[] = {
    -12000, -11000, -10000, -9000, -8000, -7000, -7001, -7002, -6000, -6001, -6002, -6003, -5000, -5001, -5002, -4000,
    -4001,  -4002,  -3300,  -3000, -3001, -3002, -2000, -1000, -1001, 0,     1,     2,     1000,  1001,  1002,  1003,
    1004,   2000,   2001,   2002,  2003,  2004,  2005,  3000,  3001,  3002,  3003,  3300,  4000,  4001,  4300,  5000,
    5001,   5300,   5450,   6000,  6001,  6002,  6300,  7000,  7001,  8000,  8001,  8002,  8003,  8004,  9000,  9001,
    9002,   9300,   9301,   10000, 10001, 10002, 10003, 10004, 11000, 12000, 12001, 13000};

constexpr size_t kTableGrowStep = 20;

// longitude / 15 rounded half away from zero: the zone whose meridian is nearest. Kept as a
// double: a longitude read from a file may be huge or not a number, which then simply matches
// no zone instead of overflowing an integer.
double hourBand(double longitude) {
    if (longitude > 0) return std::trunc((longitude + 7.5) / 15.0);
    return std::trunc((7.5 - longitude) / -15.0);
}

bool fillZone(AdditionalDefine::TimeZoneInfo& zone) {
    return KvDbDatabase::getTimeZoneInfo(zone.code, zone.offset, zone.description) == Drxl::eOk;
}

bool inBand(const AdditionalDefine::TimeZoneInfo& zone, double band) { return std::trunc(zone.offset) == band; }

}  // namespace

void buildTimeZoneTable(TimeZoneTable& table) {
    table.clear();
    for (int32_t code : kTimeZoneCodes) {
        if (table.size() == table.capacity()) table.reserve(table.capacity() + kTableGrowStep);
        AdditionalDefine::TimeZoneInfo zone;
        zone.code = code;
        table.push_back(zone);
    }
}

bool setTimeZoneFromLongitude(double longitudeDegrees) {
    KvDbDatabase* db = kvdbWorkingDatabase();
    if (!db) return false;
    KvAxDocLock lock(db);
    TimeZoneTable table;
    buildTimeZoneTable(table);
    KvArray<bool> known(table.size());
    for (size_t i = 0; i < table.size(); ++i) known[i] = fillZone(table[i]);
    const double band = hourBand(longitudeDegrees);
    for (size_t i = 0; i < table.size(); ++i) {
        if (known[i] && inBand(table[i], band)) {
            db->setTimeZone(table[i].code);
            break;
        }
    }
    return true;
}

bool timeZoneForLongitude(int& code, double longitudeDegrees) {
    KvDbDatabase* db = kvdbWorkingDatabase();
    if (!db) return false;
    KvAxDocLock lock(db);
    TimeZoneTable table;
    buildTimeZoneTable(table);
    const double band = hourBand(longitudeDegrees);
    for (AdditionalDefine::TimeZoneInfo& zone : table) {
        if (fillZone(zone) && inBand(zone, band)) {
            code = zone.code;
            return true;
        }
    }
    return false;
}

void getDrawingTimeZone(int& code) {
    KvDbDatabase* db = kvdbWorkingDatabase();
    if (!db) return;
    KvAxDocLock lock(db);
    code = db->timeZone();
}

bool setDrawingTimeZone(int code) {
    KvDbDatabase* db = kvdbWorkingDatabase();
    if (!db) return false;
    KvAxDocLock lock(db);
    db->setTimeZone(code);
    return true;
}
