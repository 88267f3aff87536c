// GEOMAPIMAGEUPDATE and -GEOMAPIMAGEUPDATE run by the host in the loaded module: the map
// images selected before the command or at its prompt, the question whether to optimise their
// resolution (a task dialog, or a keyword prompt on the command line), the refusals, and the
// pictures the sample imagery service gives them.

#include "map_update_fixture.h"
#include "draxel_testing/editor_state.h"
#include "draxel_testing/prompts.h"
#include "draxel_testing/selection_prompt.h"
#include "draxel_testing/task_dialogs.h"
#include "mapimage/map_image_update.h"

using namespace mapupdate_test;

namespace {

// The tests compare these texts with the transcript character for character, leading newlines and
// double spaces included, so a change of wording in the command has to be repeated here.
const KvString kSelectPrompt = L"\nSelect map image(s) to update : ";
const KvString kOptimisePrompt = L"\nOptimize resolution for map images when reloading? [Yes/No] <Yes>: ";
const KvString kSignedOut = L"\n** You have signed out of Nimbra. You must sign in to update an image of the map **";
const KvString kNoLiveMap =
    L"\n** Command not allowed.  You can only update an image of the map when the map is turned on in the current "
    L"viewport **";
// One id serves three uses: queueing the dialog's answer, counting how often it came up, and
// removing its definition to see what the command does without it.
const wchar_t* const kOptimiseDialog = L"Mappix.OptimizeGeomapImage";

// The total covers the map images left after the filter and the locked layers have taken theirs
// out, and the count those that were really updated. One of two gives "\n1 of total 2 map image(s)
// updated successfully."
KvString updated(int count, int total) {
    return L"\n" + std::to_wstring(count) + L" of total " + std::to_wstring(total) +
           L" map image(s) updated successfully.";
}

// The length is tested first because the subtraction is unsigned and would wrap for a text shorter
// than the tail. It serves runs that print a selection echo before the final message; where
// nothing comes before it, the tests compare the whole text.
bool endsWith(const KvString& text, const KvString& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The update member here runs a command and hides the base class's static update, which builds the
// expected "HANDLE OPTIMISE" entry. That is why the tests spell out MapUpdateTest::update for the
// latter.
class MapImageUpdateCommandTest : public MapUpdateTest {
protected:
    // Runs the command with its answers and, for the dialog, the button chosen.
    KvString update(const KvString& command, const std::vector<KvString>& answers, int button = 0) {
        // Zero, the default, queues nothing. It suits the command-line form and runs that must end
        // before the dialog or without an answer from it.
        if (button) dt::queueTaskDialogAnswer(kOptimiseDialog, button);
        // Events and dialog records start afresh with each run, so updatesAsked and
        // optimiseDialogs speak of the last command alone. Selection and keyword prompts are not
        // cleared here: a test that runs several commands compares with an earlier count or clears
        // them itself.
        dt::clearEvents();
        dt::clearTaskDialogs();
        return run(command, answers);
    }
    // Dialogs with another id are passed over, so zero means that the optimise question was not
    // shown, not that no dialog appeared.
    static size_t optimiseDialogs() {
        size_t n = 0;
        for (const dt::TaskDialogRecord& d : dt::taskDialogs()) n += d.id == kOptimiseDialog;
        return n;
    }
};

TEST_F(MapImageUpdateCommandTest, WithoutAMapImageSelectedBeforeTheUserSelectsThemAtThePrompt) {
    const KvDbObjectId line = dt::addLine(KvGePoint3d(0, 0, 0), KvGePoint3d(10, 10, 0));
    const KvDbObjectId map = addMap(kAerial);
    const KvDbObjectId other = addMap(kAerial, KvGePoint3d(150, 0, 0));
    struct Case {
        const char* what;
        std::vector<KvDbObjectId> pickfirst;
    };
    // A selection holding only a line has to act like an empty one: the command still prompts
    // instead of ending or reporting zero of zero.
    for (const Case& c : {Case{"nothing selected", {}}, Case{"only a line selected", {line}}}) {
        SCOPED_TRACE(c.what);
        dt::setPickfirst(c.pickfirst);
        // The records pile up across the loop's passes, so the new prompt is found by comparing
        // with the count before the run.
        const size_t prompts = dt::selectionPrompts().size();
        const KvString printed =
            update(L"GEOMAPIMAGEUPDATE", {dt::selectionAnswer({line, map})}, KvTaskDialogButton::kFirstCommand);
        ASSERT_EQ(dt::selectionPrompts().size(), prompts + 1);
        const dt::SelectionPromptRecord asked = dt::selectionPrompts().back();
        EXPECT_EQ(asked.text, kSelectPrompt);
        ASSERT_EQ(asked.filter.size(), 1u);
        EXPECT_EQ(asked.filter[0].code, 5020);
        EXPECT_EQ(asked.filter[0].value, L"GEOMAPIMAGE");
        EXPECT_TRUE(asked.rejectLocked);
        // Of the two objects in the answer one is kept and one filtered out. The final message
        // then says 1 of 1, so a filtered object does not enter the total.
        EXPECT_EQ(asked.selected, (std::vector<KvDbObjectId>{map})) << "the line is filtered out";
        EXPECT_EQ(asked.filteredOut, 1u);
        EXPECT_EQ(optimiseDialogs(), 1u);
        EXPECT_EQ(updatesAsked(), (std::vector<std::string>{MapUpdateTest::update(map, 1)}));
        EXPECT_TRUE(endsWith(printed, updated(1, 1))) << narrow(printed);
        EXPECT_NE(printed.find(kSelectPrompt), KvString::npos);
    }
    EXPECT_NE(pixelsOf(map), nullptr) << "recaptured";
    // addMap places an image without a picture, so a null pointer here shows that no update
    // reached it.
    EXPECT_EQ(pixelsOf(other), nullptr) << "not selected, not touched";

    // "All" takes every map image, in the drawing's order.
    dt::setPickfirst({});
    // The line is in the drawing too, yet the total is 2. The first map already has its picture
    // from the loop and is updated again all the same.
    const KvString printed = update(L"GEOMAPIMAGEUPDATE", {L"All"}, KvTaskDialogButton::kFirstCommand);
    EXPECT_EQ(updatesAsked(), (std::vector<std::string>{MapUpdateTest::update(map, 1), MapUpdateTest::update(other, 1)}));
    EXPECT_TRUE(endsWith(printed, updated(2, 2))) << narrow(printed);
}

TEST_F(MapImageUpdateCommandTest, AMapImageSelectedBeforeOnALockedLayerIsLeftOut) {
    const KvDbObjectId locked = addLayer(L"Locked", true);
    const KvDbObjectId open = addMap(kAerial);
    const KvDbObjectId onLocked = addMap(kAerial, KvGePoint3d(150, 0, 0), locked);
    // The locked image comes first in the selection, so the command has to pass over it and go on
    // to the next.
    dt::setPickfirst({onLocked, open});
    const KvString printed = update(L"GEOMAPIMAGEUPDATE", {}, KvTaskDialogButton::kFirstCommand);
    EXPECT_TRUE(dt::selectionPrompts().empty()) << "the selection made before is taken";
    EXPECT_EQ(updatesAsked(), (std::vector<std::string>{MapUpdateTest::update(open, 1)}));
    // The whole output is compared: an image left out of an earlier selection is neither counted
    // in the total nor mentioned. At the prompt, by contrast, the host reports it.
    EXPECT_EQ(printed, updated(1, 1));
    EXPECT_EQ(pixelsOf(onLocked), nullptr);

    // Selected at the prompt, the locked one is rejected there.
    dt::setPickfirst({});
    const KvString atPrompt =
        update(L"GEOMAPIMAGEUPDATE", {dt::selectionAnswer({onLocked, open})}, KvTaskDialogButton::kFirstCommand);
    ASSERT_EQ(dt::selectionPrompts().size(), 1u);
    EXPECT_EQ(dt::selectionPrompts()[0].selected, (std::vector<KvDbObjectId>{open}));
    EXPECT_EQ(dt::selectionPrompts()[0].onLockedLayers, 1u);
    // The host counts what was picked before it rejects anything, hence 2 found, while the final
    // message counts only the one that remained.
    EXPECT_NE(atPrompt.find(L"2 found\n1 was on a locked layer."), KvString::npos) << narrow(atPrompt);
    EXPECT_TRUE(endsWith(atPrompt, updated(1, 1))) << narrow(atPrompt);
}

TEST_F(MapImageUpdateCommandTest, OnTheCommandLineYesAndEnterOptimiseAndNoKeepsTheResolution) {
    const KvDbObjectId map = addMap(kAerial);
    struct Case {
        KvString answer;
        int optimise;
    };
    // Enter takes the default shown in the prompt, Yes, and a lower-case "n" is enough for No.
    for (const Case& c : {Case{L"Yes", 1}, Case{L"No", 0}, Case{L"", 1}, Case{L"n", 0}}) {
        SCOPED_TRACE(narrow(c.answer.empty() ? L"Enter" : c.answer));
        dt::setPickfirst({map});
        dt::clearPromptsAsked();
        const KvString printed = update(L"-GEOMAPIMAGEUPDATE", {c.answer});
        ASSERT_EQ(dt::promptsAsked().size(), 1u);
        EXPECT_EQ(dt::promptsAsked()[0].kind, L"keyword");
        EXPECT_EQ(dt::promptsAsked()[0].text, kOptimisePrompt);
        EXPECT_EQ(dt::promptsAsked()[0].keywords, L"Yes No");
        EXPECT_EQ(optimiseDialogs(), 0u) << "no dialog on the command line";
        EXPECT_EQ(updatesAsked(), (std::vector<std::string>{MapUpdateTest::update(map, c.optimise)}));
        // The echo ends with a newline and the final message begins with one, so a blank line
        // stands between them: the prompt, "No", "\n", then "\n1 of total 1 map image(s) updated
        // successfully."
        EXPECT_EQ(printed, kOptimisePrompt + c.answer + L"\n" + updated(1, 1));
    }
    // Cancelled, the question ends the command before any update.
    dt::setPickfirst({map});
    // The transcript stops at the echo of the cancel, with no final message and no word of
    // explanation.
    EXPECT_EQ(update(L"-GEOMAPIMAGEUPDATE", {L"^C"}), kOptimisePrompt + L"^C\n");
    EXPECT_TRUE(updatesAsked().empty());
}

TEST_F(MapImageUpdateCommandTest, TheDialogsButtonsAndItsCancelWhichEndsSilently) {
    const KvDbObjectId map = addMap(kAerial);
    struct Case {
        const char* what;
        int button;
        std::vector<std::string> updates;
    };
    const Case cases[] = {
        {"first command: optimise", KvTaskDialogButton::kFirstCommand, {MapUpdateTest::update(map, 1)}},
        {"second command: keep the resolution", KvTaskDialogButton::kSecondCommand, {MapUpdateTest::update(map, 0)}},
        {"cancel", KvTaskDialogButton::kCancel, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dt::setPickfirst({map});
        const KvString printed = update(L"GEOMAPIMAGEUPDATE", {}, c.button);
        EXPECT_EQ(optimiseDialogs(), 1u);
        EXPECT_EQ(updatesAsked(), c.updates);
        // An empty list of updates also marks the case that must print nothing at all, not even 0
        // of 1.
        EXPECT_EQ(printed, c.updates.empty() ? KvString() : updated(1, 1));
    }
    // A dialog that cannot be loaded answers cancel.
    dt::removeTaskDialogDefinition(L"/KvTaskDialogs;component/TaskDialogs.xaml", kOptimiseDialog);
    // The definition is removed only after the loop, whose cases need the dialog. No button is
    // queued here, so the silent end comes from the command's handling of the missing dialog.
    dt::setPickfirst({map});
    EXPECT_EQ(update(L"GEOMAPIMAGEUPDATE", {}), L"");
    EXPECT_TRUE(updatesAsked().empty());
}

TEST_F(MapImageUpdateCommandTest, AnEmptyOrCancelledSelectionEndsWithoutTheFinalMessage) {
    const KvDbObjectId line = dt::addLine(KvGePoint3d(0, 0, 0), KvGePoint3d(10, 10, 0));
    addMap(kAerial);
    struct Case {
        KvString answer;
        KvString after;  // what follows the prompt's echo
    };
    // Three ways to end with no map image: Enter at once, a pick that the filter empties, and a
    // cancel. Only the second found something, so only there does the host add its counts.
    for (const Case& c : {Case{L"", L""}, Case{dt::selectionAnswer({line}), L"1 found\n1 was filtered out."},
                          Case{L"^C", L""}}) {
        SCOPED_TRACE(narrow(c.answer));
        dt::setPickfirst({});
        const KvString printed = update(L"GEOMAPIMAGEUPDATE", {c.answer});
        EXPECT_EQ(printed, kSelectPrompt + c.answer + L"\n" + c.after);
        // The question about resolution comes after the selection, so with nothing selected it
        // must not be asked.
        EXPECT_EQ(optimiseDialogs(), 0u);
        EXPECT_TRUE(updatesAsked().empty());
    }
}

TEST_F(MapImageUpdateCommandTest, ObjectsThatCannotBeOpenedCountInTheTotal) {
    const KvDbObjectId held = addMap(kAerial);
    const KvDbObjectId free = addMap(kAerial, KvGePoint3d(150, 0, 0));
    // The reader lives to the end of the test, so the image stays open for read while the command
    // runs and cannot be opened for the update.
    KvDbObjectPointer<KvDbGeoMap> reader(held, KvDb::kForRead);
    ASSERT_TRUE(reader);
    dt::setPickfirst({held, free});
    const KvString printed = update(L"GEOMAPIMAGEUPDATE", {}, KvTaskDialogButton::kFirstCommand);
    EXPECT_EQ(updatesAsked(), (std::vector<std::string>{MapUpdateTest::update(free, 1)}));
    // The held image shows only as the gap between count and total; no message of its own is
    // printed for it.
    EXPECT_EQ(printed, L"\n1 of total 2 map image(s) updated successfully.");
}

TEST_F(MapImageUpdateCommandTest, RefusedWhileOnlineMapsCannotBeUsed) {
    const KvDbObjectId map = addMap(kAerial);
    dt::setPickfirst({map});
    // Signed out when online maps are first asked for, and the sign-in the host starts fails.
    dt::setSignedIn(false);
    // Being signed out is not enough for the refusal, since the host starts a sign-in that could
    // succeed; it has to fail as well.
    dt::setSignInSucceeds(false);
    EXPECT_EQ(update(L"GEOMAPIMAGEUPDATE", {}), kSignedOut);
    // Signed in again, so that only the missing cloud support is left to cause the second refusal.
    // The command prints the same text for both.
    dt::setSignedIn(true);
    dt::setCloudSupported(false);
    EXPECT_EQ(update(L"GEOMAPIMAGEUPDATE", {}), kSignedOut);
    EXPECT_TRUE(dt::selectionPrompts().empty());
    EXPECT_EQ(optimiseDialogs(), 0u);
    EXPECT_TRUE(updatesAsked().empty());
    EXPECT_EQ(pixelsOf(map), nullptr);
}

TEST_F(MapImageUpdateCommandTest, WithoutACoordinateSystemTheBodyRefusesBeforeAnything) {
    // The command's own check stops first; the body says why when reached another way.
    KvApDocument* other = dt::newDocument(L"Plain.dwg");
    // The map image has to land in the new drawing, which has no location, so the test stops if
    // that drawing did not become the current one.
    ASSERT_EQ(kvDocManagerPtr()->curDocument(), other);
    const KvDbObjectId map = addMap(kAerial);
    dt::setPickfirst({map});
    // The body is called directly below, without the update helper, so the records it would clear
    // are cleared here.
    dt::clearTranscript();
    dt::clearEvents();
    dt::clearPromptsAsked();
    KvGeoMapImageUpdateCmd().execute(true);
    EXPECT_EQ(dt::transcript(), kNoLiveMap);
    EXPECT_TRUE(dt::promptsAsked().empty());
    EXPECT_TRUE(updatesAsked().empty());
    // Run through the host, the command prints only its own check's message. That kNoLiveMap is
    // absent shows the body was not reached.
    EXPECT_EQ(run(L"GEOMAPIMAGEUPDATE"), L"No geographic location defined.");
}

TEST_F(MapImageUpdateCommandTest, TheUpdatedImageIsTheMapOfItsRegionAndType) {
    const KvDbObjectId road = addMap(kRoad);
    const KvDbObjectId aerial = addMap(kAerial, KvGePoint3d(150, 0, 0));
    dt::setPickfirst({road, aerial});
    EXPECT_EQ(update(L"GEOMAPIMAGEUPDATE", {}, KvTaskDialogButton::kSecondCommand), updated(2, 2));
    ASSERT_NE(pixelsOf(road), nullptr);
    ASSERT_NE(pixelsOf(aerial), nullptr);
    {
        KvDbObjectPointer<KvDbGeoMap> map(road, KvDb::kForRead);
        // addMap creates the image at level 17, and the second button keeps the resolution, so the
        // level has to be unchanged after the update.
        EXPECT_EQ(map->LOD(), 17u) << "its own level, not optimised";
    }
    // The sample streets are a pale grid; the aerial imagery is the earth's colours.
    const std::vector<double> streets = meanColour(road), earth = meanColour(aerial);
    EXPECT_GT(streets[0], 200);
    // The differences of the three channels are summed: 21 in each makes 63 and passes. Two
    // pictures of the same map type would fall short.
    EXPECT_GT(std::abs(streets[0] - earth[0]) + std::abs(streets[1] - earth[1]) + std::abs(streets[2] - earth[2]), 60);
    // Kept for its address only. The update replaces the picture, so this pointer must not be read
    // afterwards.
    const KvGiPixelBGRA32* before = pixelsOf(aerial);

    // Updated again with the optimal resolution, it is another picture at the view's level.
    dt::setPickfirst({aerial});
    EXPECT_EQ(update(L"-GEOMAPIMAGEUPDATE", {L"Yes"}), kOptimisePrompt + L"Yes\n" + updated(1, 1));
    EXPECT_NE(pixelsOf(aerial), before);
    // Opened only after the command has run: held for read during it, the image would be left out,
    // as in ObjectsThatCannotBeOpenedCountInTheTotal.
    KvDbObjectPointer<KvDbGeoMap> map(aerial, KvDb::kForRead);
    EXPECT_NE(map->LOD(), 17u) << "the level that suits the view (0.7 m a pixel)";
}

}  // namespace
