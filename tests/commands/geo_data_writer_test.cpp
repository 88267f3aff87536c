// Writing a location into a drawing, checked in the host's geographic data object and read
// back the way the location commands read it.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "draxel/geo_cs.h"
#include "draxel/geo_data.h"
#include "draxel/units.h"
#include "draxel_testing/host_testing.h"
#include "commands/geo_location_command.h"

using namespace draxel_testing;

namespace {

// Radians in one degree: records hold the north angle in degrees, the database and the command's
// own copy in radians.
constexpr double kDeg = std::numbers::pi / 180;

// Buenos Aires: south and west.
KvGeoLocationRecord southWestRecord() {
    // Latitude and longitude are magnitudes with the hemisphere beside them; the sign appears when
    // the location is written, 34.6037 south becoming -34.6037.
    KvGeoLocationRecord r;
    r.latitude = 34.6037;
    r.northSouth = KvGeoLocationRecord::kSouth;
    r.longitude = 58.3816;
    r.eastWest = KvGeoLocationRecord::kWest;
    r.designPoint = KvGePoint3d(100, 200, 0);
    r.elevation = 25;
    // Degrees clockwise from the Y axis, so the north vector is (sin 30, cos 30), about (0.5,
    // 0.866).
    r.northAngle = 30;
    // Of unit length (0.36 + 0.64 = 1) and tilted away from Z, so a test can tell whether the
    // record's direction or plain Z was stored.
    r.upDirection = KvGeVector3d{0, 0.6, 0.8};
    return r;
}

class WriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        db = kvdbWorkingDatabase();
        ASSERT_NE(db, nullptr);
        // The GeoRSS tag is written with the drawing's linear precision, so it is fixed here; the
        // tag test sets its own.
        db->setLuprec(4);
    }
    // The drawing's geographic data object, open for read for the life of the pointer.
    KvDbObjectPointer<KvDbGeoData> geoData() {
        // The tests hold this pointer in a block or for a single expression, so the object is
        // closed again before something else opens it for write.
        return KvDbObjectPointer<KvDbGeoData>(db->geoDataObjectId(), KvDb::kForRead);
    }
    // A member, so the host is running before SetUp asks for the working database, and each test
    // gets a session of its own.
    HostSession host;
    KvDbDatabase* db = nullptr;
};

TEST_F(WriterTest, GeoRssTagIsLatitudeFirstWithTheDrawingsPrecision) {
    struct Case {
        int luprec;
        const wchar_t* tag;
    };
    // The precision rounds and does not cut: with 0 decimals -34.6037 becomes -35 while -58.3816
    // becomes -58.
    for (const Case& c : {Case{4, L"<georss:point>-34.6037 -58.3816</georss:point>"},
                          Case{2, L"<georss:point>-34.60 -58.38</georss:point>"},
                          Case{0, L"<georss:point>-35 -58</georss:point>"}}) {
        SCOPED_TRACE(c.luprec);
        db->setLuprec(static_cast<int16_t>(c.luprec));
        KvGeoLocationCommand cmd;
        // Reading comes first even in an empty drawing, because it gives the command its database.
        // From the second case on it finds the object of the case before, and the write replaces
        // the tag.
        ASSERT_EQ(cmd.readFromDrawing(db), 1);
        ASSERT_EQ(cmd.writeGeoData(southWestRecord()), 1);
        EXPECT_EQ(geoData()->geoRSSTag(), c.tag);
    }
}

TEST_F(WriterTest, WithoutCoordinateSystem) {
    KvGeoLocationCommand cmd;
    ASSERT_EQ(cmd.readFromDrawing(db), 1);
    // No object exists yet. The write creates it and the command takes over its id, which the next
    // checks compare with the database's.
    ASSERT_TRUE(cmd.geoDataId().isNull());
    const KvGeoLocationRecord record = southWestRecord();
    ASSERT_EQ(cmd.writeGeoData(record), 1);
    ASSERT_FALSE(cmd.geoDataId().isNull());
    EXPECT_EQ(cmd.geoDataId(), db->geoDataObjectId());
    {
        auto geo = geoData();
        ASSERT_TRUE(geo);
        EXPECT_EQ(geo->blockTableRecordId(), db->modelSpaceId());
        EXPECT_EQ(geo->coordinateType(), 1);
        EXPECT_EQ(geo->designPoint(), KvGePoint3d(100, 200, 0));
        // Without a coordinate system the reference point is in signed degrees with longitude as x
        // and latitude as y, the reverse of the order in the GeoRSS tag.
        EXPECT_EQ(geo->referencePoint(), KvGePoint3d(-58.3816, -34.6037, 25));
        EXPECT_NEAR(geo->northDirectionVector().x, 0.5, 1e-15);
        EXPECT_NEAR(geo->northDirectionVector().y, std::sqrt(3.0) / 2, 1e-15);
        EXPECT_EQ(geo->upDirection().y, 0.6);
        EXPECT_EQ(geo->upDirection().z, 0.8);
        EXPECT_TRUE(geo->coordinateSystem().empty());
        // With no system there is nothing to measure the drawing's units or scale against, so
        // units, scale method and projection radius all stay 0.
        EXPECT_EQ(geo->horizontalUnits(), 0);
        EXPECT_EQ(geo->verticalUnits(), 0);
        EXPECT_FALSE(geo->doSeaLevelCorrection());
        EXPECT_EQ(geo->scaleEstimationMethod(), 0);
        EXPECT_EQ(geo->coordinateProjectionRadius(), 0);
    }
    // The command's own copy is signed and in radians; the caller's keeps its magnitudes.
    EXPECT_DOUBLE_EQ(cmd.record().latitude, -34.6037);
    EXPECT_DOUBLE_EQ(cmd.record().longitude, -58.3816);
    EXPECT_DOUBLE_EQ(cmd.record().northAngle, 30 * kDeg);
    EXPECT_EQ(record.latitude, 34.6037);

    // A fresh command, so these values come from the drawing and not from the writer's copy.
    // Reading undoes the conversion: magnitudes with hemispheres, and the north angle in degrees.
    KvGeoLocationCommand reader;
    ASSERT_EQ(reader.readFromDrawing(db), 1);
    const KvGeoLocationRecord& r = reader.record();
    EXPECT_TRUE(r.hasGeoData);
    EXPECT_NEAR(r.latitude, 34.6037, 1e-9);
    EXPECT_EQ(r.northSouth, KvGeoLocationRecord::kSouth);
    EXPECT_NEAR(r.longitude, 58.3816, 1e-9);
    EXPECT_EQ(r.eastWest, KvGeoLocationRecord::kWest);
    EXPECT_NEAR(r.elevation, 25, 1e-6);
    EXPECT_NEAR(r.northAngle, 30, 1e-9);
    EXPECT_EQ(r.designPoint, record.designPoint);
    EXPECT_TRUE(r.coordinateSystemId.empty());
    // Not the object's own type, which was 1 above: the record read back has 0 when the drawing
    // has no coordinate system and 1 when it has one.
    EXPECT_EQ(r.coordinateType, 0);
}

TEST_F(WriterTest, NorthAngleBecomesTheNorthVector) {
    struct Case {
        double angle, x, y;
    };
    // The vector is (sin angle, cos angle): 90 degrees points along +X and -90 along -X.
    for (const Case& c : {Case{0, 0, 1}, Case{90, 1, 0}, Case{-90, -1, 0}, Case{180, 0, -1}}) {
        SCOPED_TRACE(c.angle);
        KvGeoLocationRecord record = southWestRecord();
        record.northAngle = c.angle;
        KvGeoLocationCommand cmd;
        cmd.readFromDrawing(db);
        ASSERT_EQ(cmd.writeGeoData(record), 1);
        // A tolerance is needed because pi is rounded: the cosine of 90 degrees comes out near
        // 6e-17 instead of 0.
        EXPECT_NEAR(geoData()->northDirectionVector().x, c.x, 1e-15);
        EXPECT_NEAR(geoData()->northDirectionVector().y, c.y, 1e-15);
    }
}

TEST_F(WriterTest, WithCoordinateSystem) {
    const KvString csId = L"EPSG:32721";  // UTM zone 21 south, WGS 84
    KvGeoLocationRecord record = southWestRecord();
    record.coordinateSystemId = csId;
    record.coordinateType = 1;
    // One unit in the record; it has to come back as both the horizontal and the vertical units of
    // the object.
    record.unit = 6;

    KvGePoint3d expectedReference;
    // The host's own transformer gives the expected point. LL84 takes longitude first, then
    // latitude, as the stored reference point does.
    ASSERT_EQ(KvDbGeoCoordinateSystemTransformer::transformPoint(L"LL84", csId, KvGePoint3d(-58.3816, -34.6037, 25),
                                                                 expectedReference),
              Drxl::eOk);
    // The squared eccentricity of the WGS 84 ellipsoid and the sine of the latitude; the sine is
    // used squared, so the southern sign makes no difference.
    const double e2 = 0.08181919092890674 * 0.08181919092890674, s = std::sin(-34.6037 * kDeg);
    // The ellipsoid's radius of curvature along the meridian, a(1 - e2) / (1 - e2 s2)^1.5. At this
    // latitude it is about 6,356 km, against 6,378 km for the equatorial radius.
    const double expectedRadius = 6378137.0 * (1 - e2) / std::pow(1 - e2 * s * s, 1.5);

    for (int pass = 0; pass < 2; ++pass) {  // the second pass finds the drawing's system already set
        SCOPED_TRACE(pass);
        KvGeoLocationCommand cmd;
        ASSERT_EQ(cmd.readFromDrawing(db), 1);
        ASSERT_EQ(cmd.writeGeoData(record), 1);
        {
            auto geo = geoData();
            ASSERT_TRUE(geo);
            EXPECT_EQ(geo->coordinateSystem(), csId);
            EXPECT_FALSE(geo->coordinateSystemDefinition().empty());
            EXPECT_EQ(geo->coordinateType(), 1);
            EXPECT_EQ(geo->horizontalUnits(), 6);
            EXPECT_EQ(geo->verticalUnits(), 6);
            EXPECT_EQ(geo->designPoint(), KvGePoint3d(100, 200, 0));
            EXPECT_EQ(geo->upDirection().y, 0) << "the record's up direction is not used with a system";
            EXPECT_EQ(geo->upDirection().z, 1);
            EXPECT_NEAR(geo->northDirectionVector().x, 0.5, 1e-15);
            // With a system set, the reference point is in that system's coordinates and no longer
            // in degrees.
            EXPECT_NEAR(geo->referencePoint().x, expectedReference.x, 1e-6);
            EXPECT_NEAR(geo->referencePoint().y, expectedReference.y, 1e-6);
            EXPECT_FALSE(geo->doSeaLevelCorrection());
            EXPECT_EQ(geo->scaleEstimationMethod(), 1);
            EXPECT_NEAR(geo->coordinateProjectionRadius(), expectedRadius, 1e-3);  // the catalogue's own eccentricity
            // The tag stays in degrees, latitude first, although the reference point beside it is
            // projected.
            EXPECT_EQ(geo->geoRSSTag(), L"<georss:point>-34.6037 -58.3816</georss:point>");
        }
        KvGeoLocationCommand reader;
        ASSERT_EQ(reader.readFromDrawing(db), 1);
        const KvGeoLocationRecord& r = reader.record();
        // The reader has to project back to reach degrees. 1e-9 of a degree is about a tenth of a
        // millimetre on the ground.
        EXPECT_NEAR(r.latitude, 34.6037, 1e-9);
        EXPECT_EQ(r.northSouth, KvGeoLocationRecord::kSouth);
        EXPECT_NEAR(r.longitude, 58.3816, 1e-9);
        EXPECT_EQ(r.eastWest, KvGeoLocationRecord::kWest);
        EXPECT_NEAR(r.elevation, 25, 1e-6);
        EXPECT_NEAR(r.northAngle, 30, 1e-9);
        EXPECT_EQ(r.coordinateSystemId, csId);
        EXPECT_EQ(r.coordinateType, 1);
        EXPECT_EQ(r.unit, 6);
    }
}

TEST_F(WriterTest, TheDrawingsOwnSystemIsNotSetAgain) {
    // The drawing's system given by id: a new setting would replace that text with the
    // catalogue's definition.
    struct Case {
        const wchar_t* drawingSystem;
        bool replaced;
    };
    // The record below asks for EPSG:32721 in both cases, so the first drawing has that system
    // already and the second has a different one.
    for (const Case& c : {Case{L"EPSG:32721", false}, Case{L"EPSG:32720", true}}) {
        SCOPED_TRACE(c.replaced);
        KvGeoLocationCommand setup;
        setup.readFromDrawing(db);
        // Written without a system, so the object exists and the block below can put the id text
        // into it directly.
        ASSERT_EQ(setup.writeGeoData(southWestRecord()), 1);
        {
            KvDbObjectPointer<KvDbGeoData> geo(db->geoDataObjectId(), KvDb::kForWrite);
            ASSERT_TRUE(geo);
            ASSERT_EQ(geo->setCoordinateSystem(c.drawingSystem), Drxl::eOk);
        }
        KvGeoLocationRecord record = southWestRecord();
        record.coordinateSystemId = L"EPSG:32721";
        record.coordinateType = 1;
        record.unit = 6;
        KvGeoLocationCommand cmd;
        ASSERT_EQ(cmd.readFromDrawing(db), 1);
        ASSERT_EQ(cmd.writeGeoData(record), 1);
        {
            auto geo = geoData();
            EXPECT_EQ(geo->coordinateSystem(), L"EPSG:32721");
            // The definition tells the two cases apart. A kept system still has the bare id as its
            // definition; a replaced one has a text other than the id it was given.
            EXPECT_EQ(geo->coordinateSystemDefinition() != c.drawingSystem, c.replaced);
            // Units and scale method are written in both cases: skipping the setting of the system
            // does not skip the rest.
            EXPECT_EQ(geo->horizontalUnits(), 6);
            EXPECT_EQ(geo->scaleEstimationMethod(), 1);
        }
        KvDbObjectPointer<KvDbGeoData> geo(db->geoDataObjectId(), KvDb::kForWrite);
        ASSERT_TRUE(geo);
        // Erased so that the next case starts without geographic data.
        geo->eraseFromDb();
    }
}

TEST_F(WriterTest, AnUnusableCoordinateSystemLeavesTheDrawingUnchanged) {
    struct Case {
        const char* name;
        const wchar_t* csId;
        double latitude;
        int32_t northSouth;
    };
    const Case cases[] = {
        {"unknown system", L"EPSG:999999", 34.6037, KvGeoLocationRecord::kSouth},
        // A latitude past the pole, as a bad file could carry it: no system takes it.
        {"location the system cannot take", L"EPSG:32721", 91, KvGeoLocationRecord::kSouth},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KvGeoLocationRecord bad = southWestRecord();
        bad.coordinateSystemId = c.csId;
        bad.coordinateType = 1;
        bad.unit = 6;
        bad.latitude = c.latitude;
        bad.northSouth = c.northSouth;

        // A drawing without geographic data gains no empty object.
        const size_t objects = db->numObjects();
        KvGeoLocationCommand first;
        first.readFromDrawing(db);
        // The writer reports failure as 0, where success is 1.
        EXPECT_EQ(first.writeGeoData(bad), 0);
        EXPECT_TRUE(db->geoDataObjectId().isNull());
        EXPECT_EQ(db->numObjects(), objects);

        // A drawing with geographic data keeps what it had.
        KvGeoLocationCommand writer;
        writer.readFromDrawing(db);
        ASSERT_EQ(writer.writeGeoData(southWestRecord()), 1);
        KvGeoLocationCommand second;
        second.readFromDrawing(db);
        EXPECT_EQ(second.writeGeoData(bad), 0);
        {
            auto geo = geoData();
            // The failed write must not get halfway: the reference point is still in degrees, with
            // no system and no units beside it.
            EXPECT_EQ(geo->referencePoint(), KvGePoint3d(-58.3816, -34.6037, 25));
            EXPECT_TRUE(geo->coordinateSystem().empty());
            EXPECT_EQ(geo->horizontalUnits(), 0);
        }
        KvDbObjectPointer<KvDbGeoData> geo(db->geoDataObjectId(), KvDb::kForWrite);
        ASSERT_TRUE(geo);
        // The next case begins by expecting a drawing without geographic data, so this one's
        // object has to go.
        geo->eraseFromDb();
    }
}

TEST_F(WriterTest, SetDrawingLocationWritesSignedDegreesAndRadians) {
    KvGeoLocationCommand none;
    const KvGeoLocationRecord record = southWestRecord();
    // This command has read no drawing, so it has no database to write to and refuses even a good
    // record.
    EXPECT_EQ(none.setDrawingLocation(&record), 0) << "no database";

    KvGeoLocationCommand cmd;
    cmd.readFromDrawing(db);
    EXPECT_EQ(cmd.setDrawingLocation(nullptr), 0);
    // Taken after the refused calls, so the check at the end counts the successful one alone.
    const int markerUpdates = geoMarkerUpdates();
    ASSERT_EQ(cmd.setDrawingLocation(&record), 1);
    EXPECT_DOUBLE_EQ(db->latitude(), -34.6037);
    EXPECT_DOUBLE_EQ(db->longitude(), -58.3816);
    // The database takes north in radians but latitude and longitude in degrees; the record gives
    // all three in degrees.
    EXPECT_DOUBLE_EQ(db->northDirection(), 30 * kDeg);
    EXPECT_EQ(geoMarkerUpdates(), markerUpdates + 1);
}

TEST(RealToText, ModesPrecisionsAndRefusals) {
    HostSession host;
    // This precision stands in when a call passes -1, which is why 1.23456 becomes 1.235 there and
    // 1.23 with an explicit 2.
    kvdbWorkingDatabase()->setLuprec(3);
    struct Case {
        double value;
        int unit, prec;
        int result;
        const wchar_t* text;
    };
    // Edge cases among these: a negative value that rounds to zero loses its minus sign, and -12.5
    // with no decimals goes to the even -12. Unit 4, precision 9 and a value that is not a number
    // are refused.
    const Case cases[] = {
        {1.23456, 2, 2, RTNORM, L"1.23"},       {1.23456, 2, -1, RTNORM, L"1.235"},
        {-0.00001, 2, 4, RTNORM, L"0.0000"},    {-12.5, 2, 0, RTNORM, L"-12"},
        {1234.5, 1, 2, RTNORM, L"1.23E+03"},    {1.0, 4, 2, RTERROR, L""},
        {1.0, 2, 9, RTERROR, L""},              {std::nan(""), 2, 2, RTERROR, L""},
    };
    for (const Case& c : cases) {
        // Starts as non-empty text, so a refused call is seen to empty the buffer and not merely
        // to leave it alone.
        wchar_t buf[32] = L"x";
        EXPECT_EQ(kvdbRToS(c.value, c.unit, c.prec, buf, 32), c.result) << c.value;
        EXPECT_STREQ(buf, c.text);
    }
    wchar_t small[4] = L"x";
    // "1234.50" needs eight characters with its terminator and four are given. The call fails with
    // an empty text instead of a shortened number.
    EXPECT_EQ(kvdbRToS(1234.5, 2, 2, small, 4), RTERROR);
    EXPECT_STREQ(small, L"");
}

}  // namespace
