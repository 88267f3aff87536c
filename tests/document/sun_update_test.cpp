// The sun's position at the drawing's location, and the sun object it is written into.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "draxel/documents.h"
#include "draxel/sun.h"
#include "draxel_testing/host_testing.h"
#include "draxel/rx.h"
#include "commands/geo_location_command.h"
#include "document/sun_update.h"

using namespace draxel_testing;

namespace {

// The ephemeris functions take and return radians, while the database and the sun object hold
// degrees, so this factor converts at every crossing between the two.
constexpr double kDeg = std::numbers::pi / 180;

TEST(Ephemeris, JulianDays) {
    // Arguments run month, day, year, and the result is for midnight: 2451545.0 is noon on 1
    // January 2000, hence the half day taken off.
    EXPECT_DOUBLE_EQ(julianDay(1, 1, 2000), 2451545.0 - 0.5);
    // 31 days of January plus 29 of February, because 2000 is divisible by 400 and so is a leap
    // year; 2014 gives 31 + 28 = 59.
    EXPECT_DOUBLE_EQ(julianDay(3, 1, 2000) - julianDay(1, 1, 2000), 60);
    EXPECT_DOUBLE_EQ(julianDay(3, 1, 2014) - julianDay(1, 1, 2014), 59);
    EXPECT_DOUBLE_EQ(julianDay(3, 1, 1900) - julianDay(1, 1, 1900), 59);  // not a leap year
    EXPECT_DOUBLE_EQ(julianDay(1, 1, 2015) - julianDay(1, 1, 2014), 365);
}

TEST(Ephemeris, GreenwichAtMiddayOnTheSolstice) {
    const double lat = 51.4779 * kDeg;
    // The day fraction is already inside jd but is also passed on its own, so the two must agree:
    // 0.5 is midday.
    const double f = 0.5, jd = julianDay(6, 21, 2014) + f;
    double ra = 0, dec = 0;
    apparentSunEquatorial(jd, f, lat, 0, ra, dec);
    // The solstice fell a little over an hour before this midday, so the right ascension has just
    // passed 90 degrees and the declination is at its yearly peak.
    EXPECT_NEAR(ra / kDeg, 90.052, 5e-4);
    EXPECT_NEAR(dec / kDeg, 23.437, 5e-4);
    double alt = 0, az = 0;
    computeSunPosition(6, 21, 2014, 12, 0, 0, lat, 0, alt, az);
    // Checks by hand: on the meridian the altitude would be 90 - 51.478 + 23.437 = 61.959, and the
    // sun here is just short of due south.
    EXPECT_NEAR(alt / kDeg, 61.957, 5e-4);
    EXPECT_NEAR(az / kDeg, 179.132, 5e-4);
}

TEST(Ephemeris, TheSunAtTheZenithHasAFiniteAzimuth) {
    // Hour angle exactly 0 and declination equal to the latitude: east and north are both 0.
    const double lat = 20 * kDeg, f = 0.5, jd = julianDay(5, 25, 2014) + f;
    double alt = 0, az = 0;
    // Passing the sidereal angle as the right ascension makes the hour angle 0 at longitude 0; lat
    // goes in twice, as declination and as latitude.
    equatorialToHorizontal(siderealAngle(jd, f), lat, 0, lat, jd, f, alt, az);
    EXPECT_TRUE(std::isfinite(alt));
    EXPECT_TRUE(std::isfinite(az));
    // The sine is flat near 90 degrees, so a rounding error of 1e-16 in it moves the angle by
    // about 1.5e-8; a tighter bound could fail on rounding alone. The azimuth has no meaningful
    // value here, so only its finiteness is checked.
    EXPECT_NEAR(alt, std::numbers::pi / 2, 1e-7);
    const KvGeVector3d d = sunDirectionInDrawing(alt, az, 0);
    EXPECT_NEAR(d.z, 1, 1e-12);
}

TEST(Ephemeris, DirectionFollowsTheDrawingsNorth) {
    // North along +X: a sun due north lies towards +X.
    KvGeVector3d d = sunDirectionInDrawing(30 * kDeg, 0, 90 * kDeg);
    // North is turned clockwise from +Y, so 90 degrees puts it on +X and x is cos 30, about 0.87.
    EXPECT_GT(d.x, 0);
    EXPECT_NEAR(d.y, 0, 1e-12);
    // North along +Y: a sun due east lies towards +X, due south towards -Y.
    d = sunDirectionInDrawing(0, 90 * kDeg, 0);
    EXPECT_NEAR(d.x, 1, 1e-12);
    EXPECT_NEAR(d.y, 0, 1e-12);
    // South is given as -180, the signed form of azimuth that the sun object also holds.
    d = sunDirectionInDrawing(0, -180 * kDeg, 0);
    EXPECT_NEAR(d.y, -1, 1e-12);
}

class SunUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        db = kvdbWorkingDatabase();
        ASSERT_NE(db, nullptr);
        db->setLatitude(51.4779);
        db->setLongitude(0);
        db->setNorthDirection(0);
        ASSERT_EQ(db->setTimeZone(0), Drxl::eOk);
    }
    // A sun in the database, open for write.
    KvDbSun* newSun(KvDbDatabase* in, const KvDbDate& date, bool dst) {
        auto* sun = new KvDbSun();
        KvDbObjectId id;
        // EXPECT, because gtest's fatal assertions return without a value and compile only in void
        // functions. The database holds the sun from here on, so callers close it and don't delete
        // it.
        EXPECT_EQ(in->addKvDbObject(id, sun), Drxl::eOk);
        sun->setDateTime(date);
        sun->setDayLightSavingsOn(dst);
        return sun;
    }
    // Built before SetUp runs, which is why a working database already exists there; db only
    // points into it.
    HostSession host;
    KvDbDatabase* db = nullptr;
};

TEST_F(SunUpdateTest, GoldenCaseWrittenIntoTheSun) {
    KvDbSun* sun = newSun(db, KvDbDate(6, 21, 2014, 12, 0, 0), false);
    ASSERT_EQ(updateSunFromLocation(db, sun, sun->dateTime()), 0);
    EXPECT_NEAR(sun->altitude(), 61.957, 5e-4);
    EXPECT_NEAR(sun->azimuth(), 179.132, 5e-4);
    // The unit vector follows from the angles: x = cos 61.957 * sin 179.132 = 0.0071, y = cos
    // 61.957 * cos 179.132 = -0.4701, z = sin 61.957 = 0.8826.
    EXPECT_NEAR(sun->sunDirection().x, 0.0071, 5e-5);
    EXPECT_NEAR(sun->sunDirection().y, -0.4701, 5e-5);
    EXPECT_NEAR(sun->sunDirection().z, 0.8826, 5e-5);
    sun->close();
}

TEST_F(SunUpdateTest, LocalTimeBecomesUniversalTime) {
    struct Case {
        const char* name;
        int timeZone;
        bool dst;
        KvDbDate local;
        // Hours since midnight at the start of 21 June, so it may pass 24. Zone and daylight
        // saving are both subtracted: 12 - 5.5 - 1 = 5.5, and 22:15:30 in zone -5 gives 27.258.
        double universalHour;
    };
    const Case cases[] = {
        {"daylight saving", 0, true, KvDbDate(6, 21, 2014, 12, 0, 0), 11},
        {"half-hour zone", 5300, false, KvDbDate(6, 21, 2014, 12, 0, 0), 6.5},
        {"half-hour zone with daylight saving", 5300, true, KvDbDate(6, 21, 2014, 12, 0, 0), 5.5},
        {"western zone past midnight", -5000, false, KvDbDate(6, 21, 2014, 22, 15, 30), 27.0 + 15.0 / 60 + 30.0 / 3600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(db->setTimeZone(c.timeZone), Drxl::eOk);
        double alt = 0, az = 0, wantAlt = 0, wantAz = 0;
        KvGeVector3d dir;
        ASSERT_EQ(computeSunDirection(db, c.local, c.dst, alt, az, dir), 0);
        // The date stays 21 June even for hour 27, so the last case matches only if
        // computeSunDirection rolls over to 03:15:30 on the 22nd.
        computeSunPosition(6, 21, 2014, c.universalHour, 0, 0, 51.4779 * kDeg, 0, wantAlt, wantAz);
        // computeSunPosition counts azimuth up to a full turn, computeSunDirection from -180 to
        // 180 degrees; 260 becomes -100.
        if (wantAz > std::numbers::pi) wantAz -= 2 * std::numbers::pi;
        EXPECT_NEAR(alt, wantAlt, 1e-9);
        EXPECT_NEAR(az, wantAz, 1e-9);
    }
}

TEST_F(SunUpdateTest, AfternoonAzimuthIsWrittenNegative) {
    KvDbSun* sun = newSun(db, KvDbDate(6, 21, 2014, 16, 0, 0), false);
    double alt = 0, az = 0;
    computeSunPosition(6, 21, 2014, 16, 0, 0, 51.4779 * kDeg, 0, alt, az);
    // Without an azimuth past south the wrap to a negative value wouldn't be exercised.
    ASSERT_GT(az, std::numbers::pi);
    ASSERT_EQ(updateSunFromLocation(db, sun, KvDbDate(6, 21, 2014, 16, 0, 0)), 0);
    EXPECT_NEAR(sun->azimuth(), az / kDeg - 360, 1e-9);
    sun->close();
}

TEST_F(SunUpdateTest, DateIsTakenAndOtherDrawingsSunsAreLeftAlone) {
    // Starts on a January morning, so the June altitude below can only come from the date passed
    // in.
    KvDbSun* sun = newSun(db, KvDbDate(1, 1, 2014, 9, 0, 0), false);
    ASSERT_EQ(updateSunFromLocation(db, sun, KvDbDate(6, 21, 2014, 12, 0, 0)), 0);
    EXPECT_EQ(sun->dateTime(), KvDbDate(6, 21, 2014, 12, 0, 0));
    EXPECT_NEAR(sun->altitude(), 61.957, 5e-4);
    sun->close();

    KvApDocument* other = newDocument(L"Other.dwg");
    KvDbSun* foreign = newSun(other->database(), KvDbDate(6, 21, 2014, 12, 0, 0), false);
    EXPECT_EQ(updateSunFromLocation(db, foreign, foreign->dateTime()), 3);
    EXPECT_EQ(updateSunFromLocation(nullptr, foreign, foreign->dateTime()), 3);
    EXPECT_EQ(updateSunFromLocation(db, nullptr, KvDbDate()), 3);
    // Still the values of a sun nobody has computed; at this date and time a write would have left
    // an altitude near 62.
    EXPECT_EQ(foreign->altitude(), 0);
    EXPECT_EQ(foreign->sunDirection().z, 1);
    foreign->close();
}

TEST_F(SunUpdateTest, UpdateSunTurnsTheActiveSunThroughTheSceneModules) {
    KvGeoLocationCommand cmd;
    ASSERT_EQ(cmd.readFromDrawing(db), 1);
    // Drops what was logged so far, so the module loads found below were caused by updateSun.
    clearEvents();
    cmd.updateSun();
    auto activeSunId = reinterpret_cast<KvActiveSunIdFn>(
        kvrxDynamicLinker()->getSymbolAddress(L"SceneUI_Service", "ActiveSunId"));
    ASSERT_NE(activeSunId, nullptr);
    KvDbObjectId sunId;
    ASSERT_EQ(activeSunId(sunId, false), Drxl::eOk);
    KvDbObjectPointer<KvDbSun> sun(sunId, KvDb::kForRead);
    ASSERT_TRUE(sun);
    double alt = 0, az = 0;
    KvGeVector3d dir;
    // Expected values come from the sun's own date and daylight flag, so the test holds whatever
    // date the sun carries.
    ASSERT_EQ(computeSunDirection(db, sun->dateTime(), sun->isDayLightSavingsOn(), alt, az, dir), 0);
    EXPECT_NEAR(sun->altitude(), alt / kDeg, 1e-9);
    EXPECT_NEAR(sun->azimuth(), az / kDeg, 1e-9);
    EXPECT_NEAR(sun->sunDirection().y, dir.y, 1e-12);
    const auto log = events();
    EXPECT_NE(std::find(log.begin(), log.end(), L"loadModule KvSceneUI.pgx"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), L"loadModule KvSceneOE.odm"), log.end());
}

TEST_F(SunUpdateTest, WithoutTheSceneModulesNothingHappens) {
    for (const wchar_t* missing : {L"KvSceneUI.pgx", L"KvSceneOE.odm"}) {
        HostSession fresh;
        setModuleLoadFails(missing, true);
        KvGeoLocationCommand cmd;
        // Asks for the working database again, since db was read before the fresh session started.
        ASSERT_EQ(cmd.readFromDrawing(kvdbWorkingDatabase()), 1);
        clearEvents();
        clearTranscript();
        cmd.updateSun();
        const auto log = events();
        EXPECT_EQ(std::find(log.begin(), log.end(), L"createSun"), log.end()) << missing;
        EXPECT_EQ(transcript(), L"");
        // Restored so that the next round lacks only its own module.
        setModuleLoadFails(missing, false);
    }
}

}  // namespace
