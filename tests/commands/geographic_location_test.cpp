// GEOGRAPHICLOCATION without a browser: the Map/File question, the KML file, the map dialog
// answered as its page would answer it, the two prompts, and what the drawing holds after each
// way through (or out).

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <optional>

#include "draxel/editor.h"
#include "draxel/geo_data.h"
#include "draxel/rx.h"
#include "draxel/sun.h"
#include "draxel_testing/file_dialogs.h"
#include "draxel_testing/prompts.h"
#include "draxel_testing/task_dialogs.h"
#include "draxel_testing/undo.h"
#include "draxel_testing/web_services.h"
#include "livemap/access_gate.h"
#include "commands/command_handlers.h"
#include "commands/geo_location_command.h"
#include "document/sun_update.h"
#include "platform/utf8.h"
#include "support/geo_data_fixture.h"
#include "support/map_dialog_env.h"
#include "util/host/viewport_helpers.h"

namespace fs = std::filesystem;
using namespace draxel_testing;

namespace {

// Converts the degrees of the records and of the sun object to the radians of the database and of
// computeSunDirection.
constexpr double kDeg = std::numbers::pi / 180;
// Unlike the time zone a page answer carries, so a run that writes the zone can be told from one
// that does not.
constexpr int kTimeZoneBefore = 1000;

// The command, with the live map it switches on taken down instead of shown: the live map is
// not this command's to test.
class RecordingCommand : public KvGeoLocationCommand {
public:
    struct Switch {
        KvGeoMapType type;
        KvViewport* viewport;
    };
    std::vector<Switch> switches;

protected:
    // Keeps what would have been switched on, in call order, and does not call the base class, so
    // no live map starts.
    void switchLiveMap(KvGeoMapType type, KvViewport* viewport) override { switches.push_back({type, viewport}); }
};

// What the page reports before its OK.
struct PageAnswer {
    // The defaults describe one consistent place in Sydney, with a coordinate system that fits it.
    // A test changes just the fields it is about.
    double lat = -33.8568, lon = 151.2153, elevation = 5;
    KvString system = L"EPSG:32756";
    int unit = 6;
    KvString mapType = L"Hybrid";
    int timezone = 10000;
};

// What a drawing holds of its location, to tell whether a run changed any of it.
struct DrawingState {
    bool hasGeoData = false;
    KvGePoint3d designPoint;
    double latitude = 0, longitude = 0, north = 0;
    int timeZone = 0;
    bool hasSun = false;
    // Compares the numbers exactly, with no tolerance: a run that writes nothing must leave the
    // very same values, so even a rounding difference counts as a change.
    bool operator==(const DrawingState&) const = default;
};

// GoogleTest finds this overload by the argument's type and uses it to print both states when a
// comparison fails.
void PrintTo(const DrawingState& s, std::ostream* out) {
    *out << "{geo data " << s.hasGeoData << " at " << s.designPoint.x << "," << s.designPoint.y << "; lat " << s.latitude
         << " lon " << s.longitude << " north " << s.north << "; time zone " << s.timeZone << "; sun " << s.hasSun
         << "}";
}

KvDbObjectId activeSunId() {
    // Without the service there is no sun to ask for, and the null id makes hasSun false.
    if (!kvrxServiceIsRegistered(L"SceneUI_Service")) return {};
    auto fn = reinterpret_cast<KvActiveSunIdFn>(kvrxDynamicLinker()->getSymbolAddress(L"SceneUI_Service", "ActiveSunId"));
    KvDbObjectId id;
    // The function is looked up by name at run time, so it may be missing even with the service
    // registered; the id then stays null.
    if (fn) fn(id, false);
    return id;
}

DrawingState drawingState() {
    KvDbDatabase* db = kvdbWorkingDatabase();
    DrawingState s;
    KvDbObjectPointer<KvDbGeoData> geo(db->geoDataObjectId(), KvDb::kForRead);
    // An object that cannot be opened, as with the null id of a drawing without a location, counts
    // as no geographic data, and the design point keeps its default.
    s.hasGeoData = static_cast<bool>(geo);
    if (geo) s.designPoint = geo->designPoint();
    s.latitude = db->latitude();
    s.longitude = db->longitude();
    s.north = db->northDirection();
    s.timeZone = db->timeZone();
    s.hasSun = !activeSunId().isNull();
    return s;
}

class GeographicLocationTest : public mappix_test::MapDialogEnv {
protected:
    void SetUp() override {
        MapDialogEnv::SetUp();
        // No page ever loads; the driver below puts the page's answers in place itself.
        setBrowserAvailable(false);
        resetAccessGate();
        kvdbWorkingDatabase()->setTimeZone(kTimeZoneBefore);
        // The user in the dialog: accepts what the page reported, or closes it. A run the test
        // did not plan for is cancelled, so a test never waits on a dialog.
        setModalLoopDriver([this] {
            // Copied before the page's values are filled in, so the tests see the record the
            // dialog was opened with.
            seen.push_back(dialog().locationRecord());
            const HWND window = dialog().GetSafeHwnd();
            if (m_page) {
                // A reference, so these assignments fill in place the pending location that
                // accepting the dialog then takes. They have to come before the accept message.
                KvGeoLocationRecord& reported = geo_map_dialog::pendingLocation();
                reported.setSignedLatitude(m_page->lat);
                reported.setSignedLongitude(m_page->lon);
                reported.elevation = m_page->elevation;
                reported.coordinateSystemId = m_page->system;
                reported.unit = m_page->unit;
                KvGeoMapSettings& settings = geo_map_dialog::pendingMapSettings();
                settings.mapType = m_page->mapType;
                settings.timezone = m_page->timezone;
                // Posted, not sent: the message waits in the queue until the dialog's loop takes
                // it, after this driver has returned.
                PostMessageW(window, KvGeoLocationMapDlg::kAcceptMessage, 0, 0);
            } else {
                PostMessageW(window, KvGeoLocationMapDlg::kCancelMessage, 0, 0);
            }
            // A page answer serves one dialog. Should a run open a second, it finds none and is
            // cancelled.
            m_page.reset();
            return true;
        });
    }
    void TearDown() override {
        fs::remove_all(m_dir);
        MapDialogEnv::TearDown();
    }

    // Runs the command with the prompt answers; the dialog, when it is reached, answers as
    // the page would (or is cancelled without a page answer).
    void run(const std::vector<KvString>& answers, std::optional<PageAnswer> page = std::nullopt) {
        // Set before the command starts, since the dialog opens and is answered inside the
        // setGeoLocation call below.
        m_page = std::move(page);
        // A new command for each run, so its list of switches starts empty. It is kept as a member
        // so that the test can read the list after the run.
        command = std::make_unique<RecordingCommand>();
        clearTranscript();
        clearPromptsAsked();
        queueAnswers(answers);
        command->setGeoLocation(nullptr, true);
        // An answer left over means the command asked fewer questions than the test planned.
        EXPECT_EQ(pendingAnswers(), 0u) << "every answer taken";
    }

    // The same through the command the host runs.
    void runCommand(const std::vector<KvString>& answers, std::optional<PageAnswer> page) {
        // The host makes its own command here, not the recording one, so a live map switched on by
        // this path would be a real one.
        m_page = std::move(page);
        queueAnswers(answers);
        EXPECT_TRUE(kvedRunCommand(L"GEOGRAPHICLOCATION"));
        EXPECT_EQ(pendingAnswers(), 0u) << "every answer taken";
    }

    std::string writeFile(const std::string& name, const std::string& text) {
        if (m_dir.empty()) {
            // A writable array because mkdtemp replaces the six X characters in place. The folder
            // is made at the first file and shared by the later ones of the same test.
            char dir[] = "/tmp/mappix-geoloc-XXXXXX";
            EXPECT_NE(mkdtemp(dir), nullptr);
            m_dir = dir;
        }
        const std::string path = m_dir + "/" + name;
        // The stream is a temporary, closed at the end of this statement, so the text is on disk
        // before the path is handed out.
        std::ofstream(path) << text;
        return path;
    }

    std::unique_ptr<RecordingCommand> command;
    std::vector<KvGeoLocationRecord> seen;  // the dialog's record at each run

private:
    std::optional<PageAnswer> m_page;
    std::string m_dir;
};

TEST(DialogMapType, NamesOfThePagesMapTypes) {
    // Case does not matter and birdseye counts as aerial, but otherwise the name has to match
    // whole: "Aerial " with its trailing space is off, as is an unknown or empty name.
    const std::pair<const wchar_t*, KvGeoMapType> cases[] = {
        {L"Aerial", kAerial}, {L"aerial", kAerial}, {L"birdseye", kAerial}, {L"BirdsEye", kAerial},
        {L"Road", kRoad},     {L"ROAD", kRoad},     {L"Hybrid", kHybrid},   {L"hybrid", kHybrid},
        {L"", kOff},          {L"Off", kOff},       {L"Satellite", kOff},   {L"Aerial ", kOff},
    };
    // A failure prints the length of the name, which tells "Aerial " (7) from "Aerial" (6).
    for (const auto& [name, type] : cases) EXPECT_EQ(dialogMapType(name), type) << std::wstring(name).size();
}

TEST_F(GeographicLocationTest, AFirstLocationFromTheMapIsWrittenWithItsTimeZoneAndSunAndShowsTheMap) {
    // Online maps allowed: the dialog is told so.
    ASSERT_TRUE(kvrxLoadModule(L"KvQuillon.pgx", false));
    // This and the sign-in make the dialog's record say that online maps are usable. The test of a
    // location from a file does neither and expects false.
    setSysVar(L"EXPERT", KvResBuf::ofShort(5));
    setSignedIn(true);
    KvViewport* viewport = currentViewport();
    ASSERT_NE(viewport, nullptr);

    // Enter at the question goes to the map; the design point (30, 40); north typed as 60
    // degrees from the X axis, that is 30 degrees from Y.
    run({L"", L"30,40", L"60"}, PageAnswer{});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].onlineMapsUsable);
    EXPECT_FALSE(seen[0].hasGeoData);
    EXPECT_EQ(seen[0].coordinateType, 0);

    const std::vector<PromptRecord> asked = promptsAsked();
    // One prompt for each of the three queued answers.
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].text, L"Set location from [Map/File]<Map>: ");
    EXPECT_EQ(asked[0].keywords, L"Map File _Map File");
    EXPECT_EQ(asked[1].text, L"\nSelect a point for the location <0.0000, 0.0000, 0.0000>: ");
    EXPECT_EQ(asked[2].kind, L"angle");

    // Read back with a command of its own, so the values come from the drawing and not from what
    // the run still holds.
    KvGeoLocationCommand read;
    ASSERT_EQ(read.readFromDrawing(kvdbWorkingDatabase()), 1);
    const KvGeoLocationRecord& r = read.record();
    EXPECT_TRUE(r.hasGeoData);
    EXPECT_EQ(r.designPoint, KvGePoint3d(30, 40, 0));
    EXPECT_NEAR(r.signedLatitude(), -33.8568, 1e-7);
    EXPECT_NEAR(r.signedLongitude(), 151.2153, 1e-7);
    EXPECT_NEAR(r.elevation, 5, 1e-6);
    // The typed angle runs from the X axis and the stored one from Y: 90 - 60 = 30.
    EXPECT_NEAR(r.northAngle, 30, 1e-9);
    EXPECT_EQ(r.coordinateSystemId, L"EPSG:32756");
    EXPECT_EQ(r.coordinateType, 1);
    EXPECT_EQ(r.unit, 6);

    KvDbDatabase* db = kvdbWorkingDatabase();
    // The location is kept twice, in the geographic data object read above and in the database's
    // own variables. Both have to agree.
    EXPECT_NEAR(db->latitude(), -33.8568, 1e-12);
    EXPECT_NEAR(db->longitude(), 151.2153, 1e-12);
    EXPECT_NEAR(db->northDirection(), 30 * kDeg, 1e-12);
    EXPECT_EQ(db->timeZone(), 10000);

    // The sun stands where it stands over Sydney at its own date and time, in the new zone.
    const KvDbObjectId sunId = activeSunId();
    ASSERT_FALSE(sunId.isNull());
    KvDbObjectPointer<KvDbSun> sun(sunId, KvDb::kForRead);
    ASSERT_TRUE(sun);
    double altitude = 0, azimuth = 0;
    KvGeVector3d direction;
    // Computed after the run, so it uses the location and time zone just written, with the date
    // and time the sun object holds. The angles come in radians, the sun's own are in degrees,
    // hence the division.
    ASSERT_EQ(computeSunDirection(db, sun->dateTime(), sun->isDayLightSavingsOn(), altitude, azimuth, direction), 0);
    EXPECT_NEAR(sun->altitude(), altitude / kDeg, 1e-9);
    EXPECT_NEAR(sun->azimuth(), azimuth / kDeg, 1e-9);

    // The current viewport shows 5 km around the marker of the empty drawing, with the
    // dialog's map type.
    ASSERT_EQ(command->switches.size(), 1u);
    EXPECT_EQ(command->switches[0].type, kHybrid);
    EXPECT_EQ(command->switches[0].viewport, viewport);
    // 5 km to each side makes 10,000 metres across. The shorter side of the view is measured, so
    // the distance fits whatever the viewport's shape.
    EXPECT_NEAR(std::min(viewport->viewHeight(), viewport->viewWidth()), 10000, 1e-6);
    KvGePoint2d middle;
    // The view is also centred on the design point: it has to land within a pixel of the middle.
    ASSERT_TRUE(kvedCoordFromWorldToPixel(viewport->number(), KvGePoint3d(30, 40, 0), middle));
    EXPECT_NEAR(middle.x, viewport->pixelWidth() / 2.0, 1);
    EXPECT_NEAR(middle.y, viewport->pixelHeight() / 2.0, 1);

    // A second run on the drawing, now tied to its system, switches no map.
    PageAnswer road;
    road.mapType = L"Road";
    // A little north or south of the first place would do; this differs by 0.0002 degrees, enough
    // to show that the second run wrote too.
    road.lat = -33.8570;
    // The keyword in full this time, then Enter at both prompts, which keeps the design point and
    // the north of the first run.
    run({L"Map", L"", L""}, road);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[1].hasGeoData);
    EXPECT_EQ(seen[1].coordinateType, 1);
    EXPECT_EQ(seen[1].designPoint, KvGePoint3d(30, 40, 0));
    // The list belongs to the second run's new command, so the switch of the first run is not in
    // it.
    EXPECT_TRUE(command->switches.empty());
    EXPECT_NEAR(db->latitude(), -33.8570, 1e-12);
    EXPECT_NEAR(db->northDirection(), 30 * kDeg, 1e-12) << "Enter keeps the north";
}

TEST_F(GeographicLocationTest, ALocationFromAFileKeepsTheDrawingsSystemAndShowsTheMapAsAFirstLocation) {
    // The drawing is tied to a system already; the file gives only the place.
    mappix_test::GeoDataSpec spec;
    spec.coordinateSystem = L"EPSG:32631";
    // Added directly to the drawing, so that it has a system before the command first runs.
    ASSERT_FALSE(mappix_test::addGeoData(spec).isNull());
    const std::string path = writeFile(
        "opera.kml", "<kml><Placemark><Point><coordinates>151.2153,-33.8568,12</coordinates></Point></Placemark></kml>");
    // Queued before the run because the file dialog opens inside it. The KML text above gives
    // longitude first, then latitude and elevation.
    queueFileDialogAnswer({true, platform::fromUtf8(path), 0});
    PageAnswer page;
    page.mapType = L"birdseye";
    // Enter takes the offered point, and 90 degrees from the X axis is north straight along Y.
    run({L"File", L"", L"90"}, page);
    ASSERT_EQ(seen.size(), 1u);
    const KvGeoLocationRecord& r = seen[0];
    EXPECT_TRUE(r.fromFile);
    EXPECT_NEAR(r.signedLatitude(), -33.8568, 1e-12);
    EXPECT_NEAR(r.signedLongitude(), 151.2153, 1e-12);
    EXPECT_EQ(r.elevation, 12);
    // The one value taken from the drawing; place and elevation are the file's.
    EXPECT_EQ(r.coordinateSystemId, L"EPSG:32631");
    // Everything else is the reader's.
    EXPECT_EQ(r.designPoint, KvGePoint3d(0, 0, 0));
    EXPECT_EQ(r.northAngle, 0);
    EXPECT_EQ(r.unit, 0);
    EXPECT_EQ(r.coordinateType, 0);
    // False although the drawing has geographic data, because the record was made from the file.
    // This is why the run counts as a first location and switches the map on below.
    EXPECT_FALSE(r.hasGeoData);
    EXPECT_FALSE(r.onlineMapsUsable) << "the host offers no online maps here";

    // The system the page reported replaces the one the drawing had.
    EXPECT_EQ(kvdbWorkingDatabase()->geoCoordinateSystemId(), L"EPSG:32756");
    ASSERT_EQ(command->switches.size(), 1u);
    EXPECT_EQ(command->switches[0].type, kAerial);
    const std::vector<FileDialogRecord> files = fileDialogs();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].parent, kdsw_drxlMainWnd());
}

TEST_F(GeographicLocationTest, EveryWayOutWritesNothing) {
    // A readable KML file with a polygon but no point, so there is no single place to take from
    // it.
    const std::string unreadable = writeFile(
        "outline.kml", "<kml><Placemark><Polygon><outerBoundaryIs><LinearRing><coordinates>1,2 3,2 3,4 1,2"
                       "</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark></kml>");
    // The number of dialog runs tells how far a case got: 0 when it ends at the question or the
    // file, 1 when it ends in the dialog or at a later prompt.
    struct Case {
        const char* name;
        std::vector<KvString> answers;
        std::optional<FileDialogAnswer> file;
        bool pageAccepts;
        size_t dialogRuns;
        const wchar_t* taskDialog;
    };
    const Case cases[] = {
        {"cancel at the question", {L"^C"}, std::nullopt, true, 0, nullptr},
        {"an error at the question", {L"^E"}, std::nullopt, true, 0, nullptr},
        {"the file dialog cancelled", {L"File"}, FileDialogAnswer{false, L"", -1}, true, 0, nullptr},
        {"a file without a point", {L"File"}, FileDialogAnswer{true, platform::fromUtf8(unreadable), 0}, true, 0,
         L"Mappix.InvalidKMLFile"},
        {"the dialog cancelled", {L""}, std::nullopt, false, 1, nullptr},
        {"the location point cancelled", {L"", L"^C"}, std::nullopt, true, 1, nullptr},
        {"the north direction cancelled", {L"", L"1,2", L"^C"}, std::nullopt, true, 1, nullptr},
        {"a point of the north direction cancelled", {L"", L"1,2", L"F", L"0,0", L"^C"}, std::nullopt, true, 1,
         nullptr},
    };
    // Taken once for all cases. None may write, so each is compared with the same state, and a
    // change made by one would show in those after it too.
    const DrawingState before = drawingState();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        clearTaskDialogs();
        if (c.file) queueFileDialogAnswer(*c.file);
        // The cases that should end before the dialog still carry an accepting page: reached by
        // mistake, the dialog would be accepted and the run would go on, not end quietly in a
        // cancel.
        run(c.answers, c.pageAccepts ? std::optional<PageAnswer>(PageAnswer{}) : std::nullopt);
        EXPECT_EQ(seen.size(), c.dialogRuns);
        EXPECT_EQ(drawingState(), before);
        EXPECT_TRUE(command->switches.empty());
        // An assertion, because the check below reads the first entry.
        ASSERT_EQ(taskDialogs().size(), c.taskDialog ? 1u : 0u);
        if (c.taskDialog) {
            EXPECT_EQ(taskDialogs()[0].id, c.taskDialog);
        }
    }
}

TEST_F(GeographicLocationTest, AFailedWriteSaysSoAndWritesNothingElse) {
    // A drawing with a location: it keeps all of it.
    ASSERT_EQ(geolocate(48.8584, 2.2945, L"EPSG:32631"), Drxl::eOk);
    // Set after the location is made, so the state to compare with has a known zone that the
    // page's 10000 would visibly change.
    kvdbWorkingDatabase()->setTimeZone(kTimeZoneBefore);
    const DrawingState before = drawingState();
    const int markerUpdates = geoMarkerUpdates();
    PageAnswer page;
    page.system = L"EPSG:999999";  // a system the host cannot make
    // The dialog and both prompts are answered in full, so the writing is the one step left that
    // can fail.
    run({L"", L"5,5", L"0"}, page);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NE(transcript().find(L"\nUnable to change the geographic location; the drawing is unchanged."),
              KvString::npos);
    EXPECT_EQ(drawingState(), before);
    // The write comes first and its failure ends the run: no marker update, no new time zone and
    // no map switch follow.
    EXPECT_EQ(geoMarkerUpdates(), markerUpdates);
    EXPECT_TRUE(command->switches.empty());
}

TEST_F(GeographicLocationTest, AsACommandOnlyAWrittenLocationIsAStepToUndo) {
    // The drawing gets its location and system beforehand. A first location would switch on the
    // live map, and the command run by the host has no recorder to catch that.
    ASSERT_EQ(geolocate(48.8584, 2.2945, L"EPSG:32631"), Drxl::eOk);
    KvEdCommandStack* stack = KvEdCommandStack::get();
    ASSERT_EQ(stack->addCommand(L"T", L"GEOGRAPHICLOCATION", L"GEOGRAPHICLOCATION", KvCmd::kModal, &GeoGraphicLocation),
              Drxl::eOk);
    PageAnswer unmakeable;
    unmakeable.system = L"EPSG:999999";
    struct Case {
        const char* name;
        std::vector<KvString> answers;
        std::optional<PageAnswer> page;
    };
    const Case cases[] = {
        {"cancel at the question", {L"^C"}, PageAnswer{}},
        {"the dialog cancelled", {L""}, std::nullopt},
        {"the location point cancelled", {L"", L"^C"}, PageAnswer{}},
        {"the north direction cancelled", {L"", L"1,2", L"^C"}, PageAnswer{}},
        {"a location that cannot be written", {L"", L"5,5", L"0"}, unmakeable},
    };
    // Counted after the location and the command are in place, so neither is taken for a step of
    // the runs.
    const size_t steps = undoSteps();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A case that ends at the first question leaves its page answer unused; the next call
        // overwrites it, so it does not leak into the next case.
        runCommand(c.answers, c.page);
        EXPECT_EQ(undoSteps(), steps);
    }
    PageAnswer paris;
    paris.lat = 48.86;
    paris.lon = 2.35;
    paris.system = L"EPSG:32631";
    runCommand({L"", L"5,5", L"0"}, paris);
    // The run writes geographic data, database variables and time zone, yet the user undoes them
    // as one step.
    EXPECT_EQ(undoSteps(), steps + 1);
    // Takes the test's command off the stack again, by the group name it was added under.
    stack->removeGroup(L"T");
}

}  // namespace
