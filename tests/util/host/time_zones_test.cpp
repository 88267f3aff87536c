// The time-zone table and the choice of a zone from a longitude.

#include "util/host/time_zones.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>

#include "draxel/db.h"
#include "draxel/documents.h"
#include "draxel_testing/host_testing.h"

using draxel_testing::HostSession;

// Checks the zone table against the host's own zone list, then the path from a longitude to a zone
// code and on to the drawing's setting. The lookup reports through its return value and an output
// code, while the setter works on the current drawing, so both depend on an open document.
TEST(TimeZones, TableHoldsTheHostCodesInOrder) {
    TimeZoneTable table;
    table.push_back({});  // building replaces what was there
    buildTimeZoneTable(table);
    ASSERT_EQ(table.size(), 76u);
    // A set drops duplicates, so a size of 76 below means that no code is listed twice.
    std::set<int> codes;
    for (const auto& zone : table) {
        double hours;
        KvString text;
        EXPECT_EQ(KvDbDatabase::getTimeZoneInfo(zone.code, hours, text), Drxl::eOk) << zone.code;
        codes.insert(zone.code);
    }
    EXPECT_EQ(codes.size(), 76u);
    EXPECT_EQ(table.front().code, -12000);
    EXPECT_EQ(table[18].code, -3300);
    EXPECT_EQ(table[19].code, -3000);
    EXPECT_EQ(table.back().code, 13000);
}

TEST(TimeZones, LongitudeChoosesTheFirstZoneOfItsHourBand) {
    struct Case {
        double longitude;
        int code;
    } cases[] = {
        {-45, -3300}, {45, 3000},    {7.4, 0},        {7.5, 1000}, {-7.5, -1000}, {0, 0},
        {180, 12000}, {-180, -12000}, {82.5, 6000},   {-52.4, -3300}, {-52.5, -4000}, {190, 13000},
    };
    HostSession host;
    KvDbDatabase* db = kvdbWorkingDatabase();
    for (const Case& c : cases) {
        int code = 12345;
        EXPECT_TRUE(timeZoneForLongitude(code, c.longitude)) << c.longitude;
        EXPECT_EQ(code, c.code) << c.longitude;
        // No case expects 2000, so a call that leaves the drawing's zone alone cannot pass.
        db->setTimeZone(2000);
        EXPECT_TRUE(setTimeZoneFromLongitude(c.longitude));
        EXPECT_EQ(db->timeZone(), c.code) << c.longitude;
    }
}

TEST(TimeZones, NoZoneOrNoDrawingChangesNothing) {
    HostSession host;
    KvDbDatabase* db = kvdbWorkingDatabase();
    ASSERT_TRUE(setDrawingTimeZone(5300));
    int code = 0;
    getDrawingTimeZone(code);
    EXPECT_EQ(code, 5300);

    // Beyond the last band (14) no zone matches: the drawing keeps its zone. A longitude read
    // from a file may also be far out of range or not a number.
    for (double longitude : {205.0, -200.0, 1e20, -1e300, std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()}) {
        code = 777;
        EXPECT_FALSE(timeZoneForLongitude(code, longitude)) << longitude;
        EXPECT_EQ(code, 777);
        // True here although no zone was found: the result tells that there was a drawing to work
        // on, not that its zone changed.
        EXPECT_TRUE(setTimeZoneFromLongitude(longitude));
        EXPECT_EQ(db->timeZone(), 5300) << longitude;
    }

    draxel_testing::closeDocument(kvCurDoc());
    EXPECT_FALSE(setTimeZoneFromLongitude(10));
    EXPECT_FALSE(timeZoneForLongitude(code, 10));
    EXPECT_FALSE(setDrawingTimeZone(1000));
    code = 42;
    getDrawingTimeZone(code);
    EXPECT_EQ(code, 42);
}
