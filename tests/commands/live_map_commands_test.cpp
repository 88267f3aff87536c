// GEOMAP, GEOREMOVE and GEOLOCATEME run by the host in the loaded module against the sample
// imagery service: their prompts and defaults, what they change, and UNDO and REDO of each.

#include "commands_fixture.h"
#include "draxel_testing/prompts.h"
#include "draxel_testing/task_dialogs.h"

using namespace commands_test;

namespace {

// Commands run with queued answers; their printed text is compared exactly, then the map mode,
// transients, system variables and undo records show what they changed. A command that changes
// nothing still adds an undo step, one with no records, so the UNDO runs below have to count those
// empty steps as well. Tiles arrive and disappear while the host's loop runs, so the tests wait or
// settle before they look at them.
const KvString kMapTypePrompt = L"Select map type [Aerial/Road/Hybrid/Off] <";
// Named after the value offered, which is the one Enter picks: this prompt appears while the
// display is off, and kOfferOff appears while it is on.
const KvString kOfferOn = L"Geo position [ON/OFF]<ON>: ";
const KvString kOfferOff = L"Geo position [ON/OFF]<OFF>: ";
const KvString kNoSensor = L"Unable to determine your current location.\n";
const KvString kCannotStart = L"Geo positioning cannot be enabled\n";

TEST_F(CommandsTest, GeoMapOffersTheViewportsOwnTypeAndTakesKeywordsInAnyLetterCase) {
    struct Offer {
        int16_t mode;
        const wchar_t* shown;
    };
    // Mode 7 has no keyword, so the prompt shows an empty default, "<>: ", and Enter must leave
    // the 7 as it is.
    for (const Offer& o : {Offer{0, L"Off"}, Offer{1, L"Aerial"}, Offer{2, L"Road"}, Offer{3, L"Hybrid"}, Offer{7, L""}}) {
        SCOPED_TRACE(o.mode);
        ASSERT_EQ(dt::setSysVar(L"GEOMAPMODE", KvResBuf::ofShort(o.mode)), RTNORM);
        // Read after the variable is set, so the difference counts the command's own step alone.
        const size_t steps = dt::undoSteps();
        // Enter keeps the map: nothing is recorded or switched.
        EXPECT_EQ(run(L"GEOMAP", {L""}), kMapTypePrompt + o.shown + L">: \n");
        EXPECT_EQ(geoMapModeOf(kVp), o.mode);
        EXPECT_EQ(dt::recordsOfLastUndoStep(), 0u);
        EXPECT_EQ(dt::undoSteps(), steps + 1);
    }
    // The loop left mode 7 behind, hence the empty default in this prompt as well.
    EXPECT_EQ(run(L"GEOMAP", {L"^C"}), kMapTypePrompt + L">: ^C\n");
    EXPECT_EQ(geoMapModeOf(kVp), 7);

    struct Answer {
        const wchar_t* typed;
        int16_t mode;
    };
    // Each answer asks for a mode other than the one before it (7, then 3, 2, 1, 0, 3, 1), so a
    // command that did nothing cannot pass. A leading underscore and a single letter are accepted
    // too.
    for (const Answer& a : {Answer{L"hybrid", 3}, Answer{L"ROAD", 2}, Answer{L"_aerial", 1}, Answer{L"oFf", 0},
                            Answer{L"h", 3}, Answer{L"a", 1}}) {
        SCOPED_TRACE(narrow(a.typed));
        run(L"GEOMAP", {a.typed});
        EXPECT_EQ(geoMapModeOf(kVp), a.mode);
    }
    // A word that is none of the keywords is asked again.
    EXPECT_EQ(count(run(L"GEOMAP", {L"Satellite", L"Road"}), L"Invalid option keyword."), 1u);
    EXPECT_EQ(geoMapModeOf(kVp), 2);
}

// The fixture turns no map on, so the mode is 0 already. Unlike Enter, the typed keyword goes
// through the switch and leaves a record.
TEST_F(CommandsTest, GeoMapOffInAViewportWithoutAMapStillRecordsItsStep) {
    const size_t steps = dt::undoSteps();
    run(L"GEOMAP", {L"Off"});
    EXPECT_EQ(geoMapModeOf(kVp), 0);
    EXPECT_EQ(dt::undoSteps(), steps + 1);
    EXPECT_EQ(dt::recordsOfLastUndoStep(), 1u) << "the live-map record; GEOMAPMODE did not change";
    EXPECT_GE(dt::waitCursorShowings(), 1);
    EXPECT_FALSE(dt::waitCursorShown());
}

TEST_F(CommandsTest, GeoMapUndoAndRedoTakeTheMapAwayAndBringItBack) {
    liveMapOn();
    EXPECT_EQ(geoMapModeOf(kVp), 1);
    EXPECT_GT(mapCoverage(kVp), 0.99);

    EXPECT_EQ(run(L"UNDO"), L"\nUndone: GEOMAP\n");
    EXPECT_EQ(geoMapModeOf(kVp), 0);
    // Gives the idle passes a chance to bring the map back; a count taken right after the undo
    // would not notice that.
    settle();
    EXPECT_EQ(tilesOf(kVp), 0u);
    EXPECT_EQ(overlaysOf(kVp), 0u);

    EXPECT_EQ(run(L"REDO"), L"\nRedone: GEOMAP\n");
    EXPECT_EQ(geoMapModeOf(kVp), 1);
    ASSERT_TRUE(waitForMap(kVp)) << "the restored map fills in again";
    EXPECT_GT(mapCoverage(kVp), 0.99);

    // Another type, taken back to the first.
    run(L"GEOMAP", {L"Road"});
    ASSERT_TRUE(waitForMap(kVp));
    run(L"UNDO");
    // The record holds the mode before the step, so undoing Road returns to Aerial and not to Off.
    EXPECT_EQ(geoMapModeOf(kVp), 1);
    ASSERT_TRUE(waitForMap(kVp));
    EXPECT_GT(mapCoverage(kVp), 0.99);
}

TEST_F(CommandsTest, GeoRemoveAnsweredNoOrNotShownChangesNothing) {
    liveMapOn();
    // The order matters: the second pass removes the dialog's definition, which the first pass
    // still needs.
    for (bool loadable : {true, false}) {
        SCOPED_TRACE(loadable ? "answered no" : "the question cannot be loaded");
        if (loadable) {
            dt::queueTaskDialogAnswer(L"Mappix.Remove", KvTaskDialogButton::kNo);
        } else {
            dt::removeTaskDialogDefinition(L"/KvTaskDialogs;component/TaskDialogs.xaml", L"Mappix.Remove");
            // With Yes as the default answer, the command would go ahead if it took a question
            // that was never shown as agreed to.
            dt::setDefaultTaskDialogAnswer(KvTaskDialogButton::kYes);
        }
        const int markers = dt::geoMarkerUpdates();
        EXPECT_EQ(run(L"GEOREMOVE"), L"");
        EXPECT_TRUE(hasGeoData());
        EXPECT_EQ(geoMapModeOf(kVp), 1);
        EXPECT_EQ(dt::recordsOfLastUndoStep(), 0u);
        EXPECT_EQ(dt::geoMarkerUpdates(), markers);
        settle(3);
        EXPECT_GT(tilesOf(kVp), 0u);
    }
}

TEST_F(CommandsTest, GeoRemoveClearsEveryVisibleViewportsMapAndUndoBringsEachBack) {
    const int second = dt::splitViewport(kVp, true);
    ASSERT_GT(second, 0);
    // topView works out the height from the viewport's pixels, so both views are set after the
    // split.
    topView(kVp);
    topView(second);
    liveMapOn(kVp, L"Aerial");
    liveMapOn(second, L"Road");
    KvDbDatabase* db = kvdbWorkingDatabase();
    // Differs from the 0 that the removal leaves, so the undo has to bring a visible value back.
    ASSERT_EQ(db->setTimeZone(1000), Drxl::eOk);
    KvDbObjectId geoData;
    ASSERT_EQ(kvdbGetGeoDataObjId(db, geoData), Drxl::eOk);

    const int markers = dt::geoMarkerUpdates();
    dt::queueTaskDialogAnswer(L"Mappix.Remove", KvTaskDialogButton::kYes);
    EXPECT_EQ(run(L"GEOREMOVE"), L"");
    // Shared by the command and its REDO, which must end in the same state.
    auto removed = [&] {
        EXPECT_FALSE(hasGeoData());
        EXPECT_EQ(geoMapModeOf(kVp), 0);
        EXPECT_EQ(geoMapModeOf(second), 0);
        EXPECT_EQ(db->timeZone(), 0) << "the time zone of longitude 0";
        settle();
        for (int n : {kVp, second}) {
            EXPECT_EQ(tilesOf(n), 0u) << n;
            EXPECT_EQ(overlaysOf(n), 0u) << n;
        }
    };
    removed();
    EXPECT_EQ(dt::geoMarkerUpdates(), markers + 1);
    // GEOMAP and the other live-map commands say so now.
    EXPECT_EQ(run(L"GEOMAP"), L"No geographic location defined.");

    run(L"UNDO");  // GEOMAP's step: nothing of its own
    EXPECT_EQ(run(L"UNDO"), L"\nUndone: GEOREMOVE\n");
    KvDbObjectId restored;
    ASSERT_EQ(kvdbGetGeoDataObjId(db, restored), Drxl::eOk);
    // The same id, so the undo revives the erased object instead of creating another.
    EXPECT_EQ(restored, geoData);
    EXPECT_EQ(geoMapModeOf(kVp), 1);
    EXPECT_EQ(geoMapModeOf(second), 2);
    EXPECT_EQ(db->timeZone(), 1000);
    ASSERT_TRUE(waitForMaps({kVp, second})) << "the restored maps fill in again";
    for (int n : {kVp, second}) EXPECT_GT(mapCoverage(n), 0.99) << n;

    // The wait above ran the host's loop and filled the maps, so this also shows that their
    // downloads leave the redo available.
    EXPECT_EQ(run(L"REDO"), L"\nRedone: GEOREMOVE\n");
    removed();
}

TEST_F(CommandsTest, GeoLocateMeOffersTheOppositeOfTheDisplayAndEnterSwitchesIt) {
    platform::setLocationCurrentReport(platform::LocationReport::latLongFix(48.8585, 2.2946, 0, 20));
    EXPECT_EQ(run(L"GEOLOCATEME", {L""}), kOfferOn + L"\n");
    EXPECT_EQ(sysVar(L"GEOLOCATEMODE"), 1);
    EXPECT_TRUE(showsIndicator());
    EXPECT_EQ(platform::locationRegistrationCount(), 1);

    // "ON" while on: no change and no record.
    EXPECT_EQ(run(L"GEOLOCATEME", {L"on"}), kOfferOff + L"on\n");
    EXPECT_EQ(dt::recordsOfLastUndoStep(), 0u);
    EXPECT_TRUE(showsIndicator());

    EXPECT_EQ(run(L"GEOLOCATEME", {L""}), kOfferOff + L"\n");
    EXPECT_EQ(sysVar(L"GEOLOCATEMODE"), 0);
    EXPECT_FALSE(showsIndicator());
    EXPECT_EQ(run(L"GEOLOCATEME", {L"OFF"}), kOfferOn + L"OFF\n");
    EXPECT_EQ(dt::recordsOfLastUndoStep(), 0u);
    EXPECT_EQ(run(L"GEOLOCATEME", {L"^C"}), kOfferOn + L"^C\n");
    EXPECT_FALSE(showsIndicator());

    // The step that switched it off (three steps back), taken back, and done again.
    run(L"UNDO");
    run(L"UNDO");
    // The two undos before it took back the empty steps of "OFF" and the cancelled run.
    EXPECT_EQ(run(L"UNDO"), L"\nUndone: GEOLOCATEME\n");
    EXPECT_TRUE(showsIndicator());
    EXPECT_EQ(sysVar(L"GEOLOCATEMODE"), 1);
    run(L"REDO");
    EXPECT_FALSE(showsIndicator());
    EXPECT_EQ(sysVar(L"GEOLOCATEMODE"), 0);
    // The step that switched it on, taken back and done again.
    run(L"UNDO");
    run(L"UNDO");
    // Three again: the redone switch-off, the empty step of "on", then the first switch-on.
    run(L"UNDO");
    EXPECT_FALSE(showsIndicator());
    EXPECT_EQ(sysVar(L"GEOLOCATEMODE"), 0);
    run(L"REDO");
    EXPECT_TRUE(showsIndicator());
    EXPECT_EQ(sysVar(L"GEOLOCATEMODE"), 1);
    // The sensor was started once; undo neither starts nor stops it.
    EXPECT_EQ(platform::locationRegistrationCount(), 1);
}

TEST_F(CommandsTest, GeoLocateMeWithoutASensorSaysSoAndAsksNothing) {
    platform::setLocationSensorInstalled(false);
    // Cleared so that the list can hold only what this command asks.
    dt::clearPromptsAsked();
    EXPECT_EQ(run(L"GEOLOCATEME"), kNoSensor);
    EXPECT_TRUE(dt::promptsAsked().empty());
    EXPECT_EQ(sysVar(L"GEOLOCATEMODE"), 0);
    EXPECT_EQ(dt::recordsOfLastUndoStep(), 0u);
}

// Here a sensor exists, so the question is asked first, and the failure shows only when the answer
// is carried out.
TEST_F(CommandsTest, GeoLocateMeWhoseSensorRefusesToStartSaysSo) {
    platform::setLocationCurrentReport(platform::LocationReport::latLongFix(48.8585, 2.2946, 0, 20));
    platform::setLocationRegistrationAccepted(false);
    EXPECT_EQ(run(L"GEOLOCATEME", {L"ON"}), kOfferOn + L"ON\n" + kCannotStart);
    EXPECT_EQ(sysVar(L"GEOLOCATEMODE"), 0);
    EXPECT_FALSE(showsIndicator());
    EXPECT_EQ(dt::recordsOfLastUndoStep(), 0u);
    // Started later, once the sensor takes the registration.
    platform::setLocationRegistrationAccepted(true);
    // The failed attempt left the display off, so ON is offered again and Enter takes it.
    EXPECT_EQ(run(L"GEOLOCATEME", {L""}), kOfferOn + L"\n");
    EXPECT_TRUE(showsIndicator());
}

}  // namespace
