// The position-marker commands run by the host in the loaded module: typed latitudes and
// longitudes with the angle settings held off, picked points, the computer's position, the
// marker size, and GEOREORIENTMARKER.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <optional>

#include "draxel/editor.h"
#include "draxel/geo_data.h"
#include "draxel/geo_marker.h"
#include "draxel/rx.h"
#include "draxel/symbol_tables.h"
#include "draxel/ucs.h"
#include "draxel_testing/browser_testing.h"
#include "draxel_testing/geo_location.h"
#include "draxel_testing/host_testing.h"
#include "draxel_testing/mtext_editor.h"
#include "draxel_testing/prompts.h"
#include "draxel_testing/task_dialogs.h"
#include "platform/location_sensor.h"

using namespace draxel_testing;

namespace {

// The first two messages carry their leading newline. kNoPosition has none, because the
// GEOMARKPOSITIONSIZE line printed before it already ends with one; the exact comparisons below
// depend on that.
const KvString kInvalid = L"\nInvalid input.";
const KvString kCannotPlace = L"\nUnable to create the marker at the specified location.";
const KvString kNoPosition = L"Unable to determine your current location";

// What a test needs to know of one marker, copied out so that it can be checked without holding
// the marker open. The label is owned here, which makes the struct movable but not copyable.
struct MarkerFacts {
    KvGePoint3d position;
    double radius = 0, labelGap = 0;
    KvDbObjectId layer;
    std::unique_ptr<KvDbMText> label;
    bool labelVisible = false;
    bool open = false;
};

// The markers in model space, in the order they were added.
std::vector<MarkerFacts> markers() {
    std::vector<MarkerFacts> out;
    KvDbDatabase* db = kvdbWorkingDatabase();
    KvDbObjectPointer<KvDbBlockTableRecord> space(db->modelSpaceId(), KvDb::kForRead);
    for (const KvDbObjectId& id : space->entityIds()) {
        // The marker is looked up by its handle and not opened, so its own open state stays as the
        // command left it and can be recorded in f.open. Opening it here would hide a marker that
        // was never closed.
        auto* marker = dynamic_cast<KvDbGeoPositionMarker*>(db->objectOf(id.handle()));
        if (!marker || marker->isErased()) continue;
        MarkerFacts f;
        f.position = marker->position();
        f.radius = marker->radius();
        f.labelGap = marker->labelGap();
        f.layer = marker->layerId();
        // The text object that mtext() hands out is taken over by the unique_ptr; it is null for a
        // marker without a label.
        f.label.reset(marker->mtext());
        f.labelVisible = marker->mtextVisible();
        f.open = marker->isReadEnabled();
        out.push_back(std::move(f));
    }
    return out;
}

// Counts matches that do not overlap, as the search goes on behind the whole match. The part must
// not be empty: the search would then find the same position again and never end.
size_t count(const KvString& text, const KvString& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != KvString::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// The drawing point of a place, as the drawing's geographic data transforms it.
KvGePoint3d drawingPointOf(double latitude, double longitude) {
    KvDbObjectId id;
    // EXPECT and not ASSERT, since a fatal assertion can only return from a function without a
    // result.
    EXPECT_EQ(kvdbGetGeoDataObjId(kvdbWorkingDatabase(), id), Drxl::eOk);
    KvDbObjectPointer<KvDbGeoData> geo(id, KvDb::kForRead);
    KvGePoint3d p;
    // The transform takes longitude as x and latitude as y, the reverse of this function's
    // parameters. The altitude is 0, so a place with a height needs its own transform, as the
    // GEOMARKME test does.
    EXPECT_EQ(geo->transformFromLonLatAlt(KvGePoint3d(longitude, latitude, 0), p), Drxl::eOk);
    return p;
}

// Every test gets a newly started host with the module loaded and a drawing located in Paris. The
// order in SetUp matters: the commands exist only once the module is loaded, and the working
// database is fetched after the host has started.
class MarkerCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::resetLocationSensor();
        HostOptions o;
        o.moduleFolder = MAPPIX_BIN_DIR;
        startHost(o);
        ASSERT_TRUE(kvrxLoadModule(L"Mappix.pgx", false));
        // Paris, in UTM zone 31 north: the design point at the origin.
        ASSERT_EQ(geolocate(48.8584, 2.2945, L"EPSG:32631"), Drxl::eOk);
        db = kvdbWorkingDatabase();
        // Locating the drawing may itself count as a change, so the flags are cleared to let a
        // test see only what its command does.
        kvdbSetDbmod(db, 0);
    }
    void TearDown() override {
        // The host stops before the sensor is reset, and the reset keeps a report or a refused
        // permission from reaching the next test.
        stopHost();
        platform::resetLocationSensor();
    }
    // Runs the command with its answers; answers what it printed.
    KvString run(const KvString& name, const std::vector<KvString>& answers = {}) {
        // The answers are queued before the command starts, as it takes them while it runs. The
        // cleared transcript makes the result hold this command's output alone, and an answer left
        // over would otherwise be taken by the next command.
        queueAnswers(answers);
        clearTranscript();
        EXPECT_TRUE(kvedRunCommand(name));
        EXPECT_EQ(pendingAnswers(), 0u) << "every answer taken";
        return transcript();
    }

    KvDbDatabase* db = nullptr;
};

TEST_F(MarkerCommandsTest, LatitudeAndLongitudeAreTakenWithinTheirLimitsAndAskedAgainOtherwise) {
    struct Case {
        const char* name;
        std::vector<KvString> answers;
        size_t invalid;                       // "Invalid input." printed
        size_t latitudeAsked;
        std::optional<KvGePoint2d> latLong;  // the marker's place; none: no marker
    };
    // A refused value repeats only its own prompt. With 90.5 the latitude is asked twice and
    // kInvalid printed once; with -180.5 and \"east\" the longitude is refused twice, yet the
    // latitude is still asked just once.
    const Case cases[] = {
        {"a place", {L"48.86", L"2.3"}, 0, 1, KvGePoint2d(48.86, 2.3)},
        {"south and west, degrees marked", {L"-0.5d", L"-1"}, 0, 1, KvGePoint2d(-0.5, -1)},
        {"90.5 asked again", {L"90.5", L"48.86", L"2.3"}, 1, 2, KvGePoint2d(48.86, 2.3)},
        {"longitude -180.5 and text asked again", {L"48.86", L"-180.5", L"east", L"2.3"}, 2, 1,
         KvGePoint2d(48.86, 2.3)},
        {"eXit at the latitude", {L"eXit"}, 0, 1, std::nullopt},
        {"x at the longitude", {L"48.86", L"x"}, 0, 1, std::nullopt},
        {"Enter at the latitude", {L""}, 0, 1, std::nullopt},
        {"cancel at the longitude", {L"48.86", L"^C"}, 0, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, because erasing the markers of the case before changes the
        // drawing again.
        kvdbSetDbmod(db, 0);
        // No value stands for a cancelled label editor: the marker is placed all the same, but
        // without a label.
        queueMTextAnswer(std::nullopt);
        const KvString printed = run(L"GEOMARKLATLONG", c.answers);
        EXPECT_EQ(count(printed, kInvalid), c.invalid) << std::string(printed.begin(), printed.end());
        EXPECT_EQ(count(printed, L"\nSpecify latitude <eXit>: "), c.latitudeAsked);
        EXPECT_EQ(printed.find(kCannotPlace), KvString::npos);
        std::vector<MarkerFacts> placed = markers();
        if (!c.latLong) {
            EXPECT_TRUE(placed.empty());
            EXPECT_EQ(kvdbGetDbmod(db), 0) << "nothing changed, nothing counts as changed";
            continue;
        }
        ASSERT_EQ(placed.size(), 1u);
        // latLong holds the latitude in x and the longitude in y, so they go to drawingPointOf in
        // that order.
        EXPECT_LT(placed[0].position.distanceTo(drawingPointOf(c.latLong->x, c.latLong->y)), 1e-6);
        EXPECT_FALSE(placed[0].open) << "closed after the command";
        EXPECT_EQ(kvdbGetDbmod(db) & 1, 1) << "the new marker keeps the drawing modified";
        // Bits 1 and 4 are tested one by one, so any other bit may be set without failing the
        // case.
        EXPECT_EQ(kvdbGetDbmod(db) & 4, 0) << "the angle settings' change is taken back";
        // The next case starts in an empty model space.
        KvDbObjectPointer<KvDbBlockTableRecord> space(db->modelSpaceId(), KvDb::kForRead);
        for (const KvDbObjectId& id : space->entityIds()) {
            KvDbObjectPointer<KvDbEntity> e(id, KvDb::kForWrite);
            // Only markers are erased. Each entity is held for one pass of the loop, and markers()
            // skips the erased ones, so the next case counts from zero.
            if (e && dynamic_cast<KvDbGeoPositionMarker*>(e.object())) e->erase();
        }
    }
}

TEST_F(MarkerCommandsTest, TheExtremesAreAcceptedAtThePole) {
    // North of the UTM band: the polar stereographic system holds the pole itself.
    ASSERT_EQ(geolocate(89.5, 0), Drxl::eOk);
    // Both values lie exactly on their limits, which must be accepted, while 90.5 and -180.5 in
    // the test above are refused.
    const KvString printed = run(L"GEOMARKLATLONG", {L"90", L"-180"});
    EXPECT_EQ(printed.find(kInvalid), KvString::npos) << std::string(printed.begin(), printed.end());
    EXPECT_EQ(printed.find(kCannotPlace), KvString::npos);
    std::vector<MarkerFacts> placed = markers();
    ASSERT_EQ(placed.size(), 1u);
    // All longitudes meet at the pole, so the position proves the latitude; that -180 was accepted
    // shows in the missing kInvalid.
    EXPECT_LT(placed[0].position.distanceTo(drawingPointOf(90, -180)), 1e-6);
}

TEST_F(MarkerCommandsTest, AngleSettingsReadZeroWhileAskedAndComeBackOnEveryWayOut) {
    // A base of 30 degrees and a reversed direction would both alter a typed angle, so either one
    // left in force would move the marker.
    const double base = std::numbers::pi / 6;
    // Four ways out: a marker placed, eXit at the first prompt, a cancel at the second, and Enter
    // after a refused 91.
    for (const std::vector<KvString>& answers : std::vector<std::vector<KvString>>{
             {L"48.86", L"2.3"}, {L"eXit"}, {L"48.86", L"^C"}, {L"91", L""}}) {
        SCOPED_TRACE(std::string(answers[0].begin(), answers[0].end()));
        ASSERT_EQ(db->setAngbase(base), Drxl::eOk);
        ASSERT_EQ(db->setAngdir(true), Drxl::eOk);
        // Set after the two angle settings, so that their own change does not count. The test
        // before starts with bit 4 clear and expects it clear; here it is set and must stay set.
        kvdbSetDbmod(db, 4);
        // Each prompt sees the settings as they are while it asks.
        std::vector<std::pair<double, bool>> seen;
        size_t next = 0;
        // The source is called when a prompt wants its answer, so reading the database inside it
        // catches the settings at that very moment. With queued answers they could be seen only
        // before and after the command.
        setAnswerSource([&]() -> std::optional<KvString> {
            seen.push_back({db->angbase(), db->angdir()});
            if (next >= answers.size()) return std::nullopt;
            return answers[next++];
        });
        clearTranscript();
        queueMTextAnswer(std::nullopt);
        ASSERT_TRUE(kvedRunCommand(L"GEOMARKLATLONG"));
        // The source refers to variables of this pass of the loop, so it is taken out before they
        // go away.
        setAnswerSource(nullptr);
        ASSERT_FALSE(seen.empty());
        for (const auto& [b, d] : seen) {
            EXPECT_EQ(b, 0.0);
            EXPECT_FALSE(d);
        }
        // Compared exactly: the saved value itself has to come back, not one recomputed from
        // degrees.
        EXPECT_EQ(db->angbase(), base);
        EXPECT_TRUE(db->angdir());
        EXPECT_EQ(kvdbGetDbmod(db) & 4, 4) << "modified variables stay modified";
    }
    // The typed values were plain angles, not turned by the base nor mirrored.
    std::vector<MarkerFacts> placed = markers();
    // Only the first of the four sets of answers places a marker, so one is left after all passes.
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_LT(placed[0].position.distanceTo(drawingPointOf(48.86, 2.3)), 1e-6);
}

TEST_F(MarkerCommandsTest, MarkerSizeAndTheLabelTypedForIt) {
    // The radius is the size setting, or 1 when that is zero or negative, and the gap is half the
    // radius: size 4 gives 4 and 2, size -2 gives 1 and 0.5.
    struct Case {
        const char* name;
        double size;
        std::optional<KvString> typed;
        double radius, gap;
    };
    const Case cases[] = {
        {"size 0 is 1", 0.0, KvString(L"Summit"), 1.0, 0.5},
        {"negative is 1", -2.0, std::nullopt, 1.0, 0.5},
        {"size 4", 4.0, KvString(L"Base camp"), 4.0, 2.0},
    };
    KvDbObjectId layer;
    {
        // The layer table is held for write in this block alone, so it is released before the
        // layer is made current and the commands run.
        KvDbObjectPointer<KvDbSymbolTable> layers(db->layerTableId(), KvDb::kForWrite);
        auto* record = new KvDbLayerTableRecord();
        record->setName(L"Markers");
        ASSERT_EQ(layers->add(layer, record), Drxl::eOk);
        record->close();
    }
    ASSERT_EQ(db->setClayer(layer), Drxl::eOk);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(setSysVar(L"GEOMARKPOSITIONSIZE", KvResBuf::ofReal(c.size)), RTNORM);
        queueMTextAnswer(c.typed);
        run(L"GEOMARKPOINT", {L"10,20"});
        std::vector<MarkerFacts> placed = markers();
        ASSERT_FALSE(placed.empty());
        // The markers of earlier cases stay in the drawing, and markers() keeps the order of
        // adding, so this case's marker is the last.
        const MarkerFacts& m = placed.back();
        EXPECT_EQ(m.position, KvGePoint3d(10, 20, 0));
        EXPECT_EQ(m.radius, c.radius);
        EXPECT_EQ(m.labelGap, c.gap);
        EXPECT_EQ(m.layer, layer) << "on the current layer";
        // This holds for the cancelled label too: visibility stays on although the marker has no
        // text.
        EXPECT_TRUE(m.labelVisible);
        // The editor was given a new label right of and below the marker, as high as its radius.
        const MTextEditRecord edit = mtextEdits().back();
        // The offset is one and a half radii: for size 4 the label starts at (10 + 6, 20 - 6) =
        // (16, 14), for size 1 at (11.5, 18.5).
        EXPECT_LT(edit.location.distanceTo(KvGePoint3d(10 + 1.5 * c.radius, 20 - 1.5 * c.radius, 0)), 1e-9);
        EXPECT_EQ(edit.textHeight, c.radius);
        EXPECT_EQ(edit.contents, L"");
        EXPECT_EQ(edit.textStyle, db->textstyle());
        EXPECT_EQ(edit.settings.flags, 0x1000u) << "a new marker";
        if (c.typed) {
            ASSERT_NE(m.label, nullptr);
            EXPECT_EQ(m.label->contents(), *c.typed);
            EXPECT_EQ(m.label->location(), edit.location);
        } else {
            EXPECT_EQ(m.label, nullptr) << "cancelled: the marker keeps no label";
        }
    }
}

TEST_F(MarkerCommandsTest, APointPickedInARotatedUcsIsPlacedInWorldCoordinates) {
    // UCS +X along world +Y, origin at (100, 50).
    KvGeMatrix3d ucs = KvGeMatrix3d::rotation(std::numbers::pi / 2, KvGeVector3d::kZAxis, KvGePoint3d::kOrigin);
    // The last column of the matrix holds the origin. It is filled in after the rotation, which
    // turns about the world origin and so leaves it at zero.
    ucs.m[0][3] = 100;
    ucs.m[1][3] = 50;
    ASSERT_EQ(kvedSetCurrentUCS(ucs), Drxl::eOk);
    queueMTextAnswer(KvString(L"Gate"));
    const KvString printed = run(L"GEOMARKPOINT", {L"10,0"});
    EXPECT_NE(printed.find(L"\nSpecify a point <eXit>: "), KvString::npos);
    std::vector<MarkerFacts> placed = markers();
    ASSERT_EQ(placed.size(), 1u);
    // The typed (10, 0) is ten units along UCS X, which is world Y: (100, 50) becomes (100, 60).
    EXPECT_LT(placed[0].position.distanceTo(KvGePoint3d(100, 60, 0)), 1e-9);
    // The label follows the UCS: one and a half radii along UCS X and against UCS Y.
    ASSERT_NE(placed[0].label, nullptr);
    // UCS Y points along world -X, so going against it adds to world x: 100 + 1.5 = 101.5, while
    // UCS X adds to world y: 60 + 1.5 = 61.5.
    EXPECT_LT(placed[0].label->location().distanceTo(KvGePoint3d(101.5, 61.5, 0)), 1e-9);
    EXPECT_TRUE(placed[0].label->direction().isEqualTo(KvGeVector3d::kYAxis));
    EXPECT_TRUE(placed[0].label->normal().isEqualTo(KvGeVector3d::kZAxis));

    // eXit, or its letter, places nothing.
    for (const KvString& word : {KvString(L"eXit"), KvString(L"X")}) {
        run(L"GEOMARKPOINT", {word});
        EXPECT_EQ(markers().size(), 1u);
    }
}

TEST_F(MarkerCommandsTest, GeomarkpositionOffersTheThreeWays) {
    struct Case {
        const char* name;
        std::vector<KvString> answers;
        const wchar_t* next;  // the prompt or message the choice leads to
    };
    // Enter takes the default, letter case does not matter, and a single letter is enough. Each
    // branch ends in eXit or, for the current location, in the message of a sensor without a fix,
    // so no marker is left behind.
    const Case cases[] = {
        {"Enter: latitude and longitude", {L"", L"eXit"}, L"\nSpecify latitude <eXit>: "},
        {"Lat-Long", {L"lat-long", L"eXit"}, L"\nSpecify latitude <eXit>: "},
        {"Point", {L"P", L"eXit"}, L"\nSpecify a point <eXit>: "},
        {"Current location", {L"c"}, L"Unable to determine your current location"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KvString printed = run(L"GEOMARKPOSITION", c.answers);
        // With a start position of 0, rfind can match only at the very beginning: the size line
        // and the menu must come before anything else.
        EXPECT_EQ(printed.rfind(L"\nGEOMARKPOSITIONSIZE=1\n\nSelect an option [Lat-Long/Current location/Point]<Lat-Long>: ",
                                0),
                  0u);
        EXPECT_NE(printed.find(c.next), KvString::npos) << std::string(printed.begin(), printed.end());
    }
    EXPECT_TRUE(markers().empty());
    const KvString cancelled = run(L"GEOMARKPOSITION", {L"^C"});
    EXPECT_EQ(cancelled.find(L"Specify"), KvString::npos);
}

TEST_F(MarkerCommandsTest, GeomarkmeWithoutASensorSaysSo) {
    platform::setLocationSensorInstalled(false);
    // A good fix is waiting, so the message can come only from the sensor not being installed.
    platform::setLocationCurrentReport(platform::LocationReport::latLongFix(48.86, 2.3, 35, 10));
    EXPECT_EQ(run(L"GEOMARKME"), L"\nGEOMARKPOSITIONSIZE=1\n" + kNoPosition);
    EXPECT_TRUE(markers().empty());
}

TEST_F(MarkerCommandsTest, GeomarkmePlacesAMarkerAtTheSensorsFixOrSaysWhyNot) {
    // A sensor without a fix yet.
    EXPECT_EQ(run(L"GEOMARKME"), L"\nGEOMARKPOSITIONSIZE=1\n" + kNoPosition);
    // Permission refused.
    platform::setLocationCurrentReport(platform::LocationReport::latLongFix(48.86, 2.3, 35, 10));
    // The fix set just above is valid, which leaves the refused permission as the only reason for
    // the message.
    platform::setLocationPermissionGranted(false);
    EXPECT_EQ(run(L"GEOMARKME"), L"\nGEOMARKPOSITIONSIZE=1\n" + kNoPosition);
    EXPECT_TRUE(markers().empty());

    platform::setLocationPermissionGranted(true);
    queueMTextAnswer(KvString(L"Here"));
    const KvString printed = run(L"GEOMARKME");
    EXPECT_EQ(printed.find(kNoPosition), KvString::npos);
    std::vector<MarkerFacts> placed = markers();
    ASSERT_EQ(placed.size(), 1u);
    KvDbObjectId id;
    ASSERT_EQ(kvdbGetGeoDataObjId(db, id), Drxl::eOk);
    KvGePoint3d expected;
    {
        KvDbObjectPointer<KvDbGeoData> geo(id, KvDb::kForRead);
        // The fix's altitude of 35 goes into the expected point as well, so a marker placed at
        // height 0 would fail the comparison.
        ASSERT_EQ(geo->transformFromLonLatAlt(KvGePoint3d(2.3, 48.86, 35), expected), Drxl::eOk);
    }
    EXPECT_LT(placed[0].position.distanceTo(expected), 1e-6);
    ASSERT_NE(placed[0].label, nullptr);
    EXPECT_EQ(placed[0].label->contents(), L"Here");

    // A fix the drawing's system cannot hold: said, and no marker at the origin.
    platform::setLocationCurrentReport(platform::LocationReport::latLongFix(95, 2.3, 0, 0));
    EXPECT_EQ(run(L"GEOMARKME"), L"\nGEOMARKPOSITIONSIZE=1\n" + kCannotPlace);
    EXPECT_EQ(markers().size(), 1u);
}

TEST_F(MarkerCommandsTest, GeoreorientmarkerMovesATiedLocationAtOnce) {
    // The counter runs on through the session, so the tests compare it with its value before the
    // command. Moving the point and turning north together must count as a single update.
    const int markerUpdates = geoMarkerUpdates();
    clearTaskDialogs();
    // New design point (30, 40); north 90 degrees typed as the angle from X (0 degrees).
    run(L"GEOREORIENTMARKER", {L"30,40", L"0"});
    EXPECT_TRUE(taskDialogs().empty()) << "no question for a location tied to its system";
    KvDbObjectId id;
    ASSERT_EQ(kvdbGetGeoDataObjId(db, id), Drxl::eOk);
    {
        KvDbObjectPointer<KvDbGeoData> geo(id, KvDb::kForRead);
        EXPECT_EQ(geo->designPoint(), KvGePoint3d(30, 40, 0));
        EXPECT_NEAR(geo->northDirection(), std::numbers::pi / 2, 1e-9);
    }
    EXPECT_NEAR(db->latitude(), 48.8584, 1e-6) << "time zone and place stay; the drawing's values are rewritten";
    EXPECT_NEAR(db->northDirection(), std::numbers::pi / 2, 1e-9);
    EXPECT_EQ(geoMarkerUpdates(), markerUpdates + 1);

    // Cancelling either prompt changes nothing.
    for (const std::vector<KvString>& answers : std::vector<std::vector<KvString>>{{L"^C"}, {L"1,2", L"^C"}}) {
        // The second set gives a point before it cancels: (1, 2) must not be written on its own,
        // so the design point stays at (30, 40).
        run(L"GEOREORIENTMARKER", answers);
        // Opened anew in each pass and released at its end, since data still held for read would
        // stop the next command from writing it.
        KvDbObjectPointer<KvDbGeoData> geo(id, KvDb::kForRead);
        EXPECT_EQ(geo->designPoint(), KvGePoint3d(30, 40, 0));
    }
}

TEST_F(MarkerCommandsTest, GeoreorientmarkerStopsAndSaysSoWhenTheLocationCannotBeWritten) {
    KvDbObjectId id;
    ASSERT_EQ(kvdbGetGeoDataObjId(db, id), Drxl::eOk);
    // Another holder keeps the geographic data open for read: the writer cannot open it.
    KvDbObjectPointer<KvDbGeoData> held(id, KvDb::kForRead);
    const KvGePoint3d before = held->designPoint();
    // A value unlike the pi / 2 that the command would write, so an unwanted update of the drawing
    // shows.
    db->setNorthDirection(0.25);
    const int markerUpdates = geoMarkerUpdates();
    const KvString printed = run(L"GEOREORIENTMARKER", {L"30,40", L"0"});
    EXPECT_NE(printed.find(L"\nUnable to change the geographic location; the drawing is unchanged."), KvString::npos);
    EXPECT_EQ(held->designPoint(), before);
    EXPECT_EQ(db->northDirection(), 0.25) << "the drawing's own values follow only a written location";
    EXPECT_EQ(geoMarkerUpdates(), markerUpdates);
}

TEST_F(MarkerCommandsTest, GeoreorientmarkerAsksFirstForALocationNotTiedToItsSystem) {
    KvDbObjectId id;
    ASSERT_EQ(kvdbGetGeoDataObjId(db, id), Drxl::eOk);
    {
        // Released at the end of this block; the command could not open the data if it were still
        // held for write.
        KvDbObjectPointer<KvDbGeoData> geo(id, KvDb::kForWrite);
        geo->setCoordinateType(KvDbGeoData::kCoordTypGrid);
    }
    // The map dialog the first command opens is closed by the user at once.
    setBrowserAvailable(false);
    bool dialogShown = false;
    // On its first call the driver looks for the dialog, closes the visible windows and answers
    // true; once the dialog has been seen it answers false.
    setModalLoopDriver([&dialogShown] {
        if (dialogShown) return false;
        for (const WindowRecord& w : windows()) dialogShown = dialogShown || (w.visible && w.text == L"Geographic Location");
        closeVisibleWindows();
        return true;
    });
    // Cancel has to come first: dialogShown is never set back, so after the other answer it would
    // stay true and the check for Cancel would fail.
    for (int answer : {KvTaskDialogButton::kCancel, KvTaskDialogButton::kFirstCommand}) {
        SCOPED_TRACE(answer);
        clearTaskDialogs();
        clearPromptsAsked();
        queueTaskDialogAnswer(L"Mappix.ReorientMarker", answer);
        run(L"GEOREORIENTMARKER");
        ASSERT_FALSE(taskDialogs().empty());
        EXPECT_EQ(taskDialogs()[0].id, L"Mappix.ReorientMarker");
        // No point or north direction is asked before the question is answered, nor after
        // the dialog was closed.
        EXPECT_TRUE(promptsAsked().empty());
        EXPECT_EQ(dialogShown, answer == KvTaskDialogButton::kFirstCommand);
    }
    // Neither answer may change the location: the coordinate type is still the grid type set at
    // the start.
    KvDbObjectPointer<KvDbGeoData> geo(id, KvDb::kForRead);
    EXPECT_EQ(geo->coordinateType(), KvDbGeoData::kCoordTypGrid);
}

}  // namespace
