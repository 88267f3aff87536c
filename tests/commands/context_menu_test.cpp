// The map-image context menu of the loaded module as the user right-clicks map images: the
// online items follow the drawing's location and the sign-in, the type and resolution items
// change the selected map images that differ (and recapture them), any other item runs its
// command, and the one menu serves every right-click.

#include "mapimage/map_update_fixture.h"
#include "draxel_testing/context_menus.h"
#include "draxel_testing/editor_state.h"
#include "draxel_testing/task_dialogs.h"
#include "draxel_testing/web_services.h"

using namespace mapupdate_test;

namespace {

// The items of the map-image popup (the menu's first), in order: "Update Map Image", "Map
// Type", a separator, "Resolution".
std::vector<dt::ObjectMenuItemRecord> mapImageItems(const dt::ObjectMenuRecord& menu) {
    std::vector<dt::ObjectMenuItemRecord> items;
    // A menu record lists its entries flat, each with its depth. Level 1 keeps those directly
    // inside the popup, so the choices within the type and resolution submenus are left out and
    // the tests can index the four entries by position.
    for (const dt::ObjectMenuItemRecord& item : menu.items)
        if (item.level == 1) items.push_back(item);
    return items;
}

// The states come in popup order, so index 2 is the separator. It stays enabled when the other
// three go off, which is why the offline expectation reads false, false, true, false.
std::vector<bool> enabledStates(const dt::ObjectMenuRecord& menu) {
    std::vector<bool> states;
    for (const dt::ObjectMenuItemRecord& item : mapImageItems(menu)) states.push_back(item.enabled);
    return states;
}

class MapImageMenuTest : public MapUpdateTest {
protected:
    // Right-clicks the object and chooses the item (by its text).
    static void choose(KvDbObjectId object, const KvString& item) {
        ASSERT_TRUE(dt::showObjectContextMenu(object).has_value());
        // Cleared after the menu is shown and before the item is chosen, so what a test reads
        // afterwards comes from the choice alone.
        dt::clearEvents();
        dt::clearTranscript();
        ASSERT_TRUE(dt::chooseContextMenuItem(item)) << narrow(item);
    }
};

TEST_F(MapImageMenuTest, TheOnlineItemsNeedTheDrawingsLocationAndOnlineMaps) {
    const KvDbObjectId paris = addMap(kAerial);
    const std::optional<dt::ObjectMenuRecord> online = dt::showObjectContextMenu(paris);
    ASSERT_TRUE(online.has_value());
    EXPECT_EQ(online->className, L"KvDbGeoMap");
    ASSERT_EQ(mapImageItems(*online).size(), 4u);
    EXPECT_EQ(mapImageItems(*online)[0].text, L"&Update Map Image");
    EXPECT_TRUE(mapImageItems(*online)[2].separator);
    EXPECT_EQ(enabledStates(*online), (std::vector<bool>{true, true, true, true}));

    // Online maps refused: off, and back on with them.
    dt::setCloudSupported(false);
    EXPECT_EQ(enabledStates(*dt::showObjectContextMenu(paris)), (std::vector<bool>{false, false, true, false}));
    dt::setCloudSupported(true);
    EXPECT_EQ(enabledStates(*dt::showObjectContextMenu(paris)), (std::vector<bool>{true, true, true, true}));
    EXPECT_FALSE(dt::chooseContextMenuItem(L"Nothing of the menu"));

    // A drawing without a location.
    KvApDocument* plain = dt::newDocument(L"Plain.dwg");
    // The checks below are about a drawing that has no location, so the new document has to be the
    // current one before the map image is added.
    ASSERT_EQ(kvDocManagerPtr()->curDocument(), plain);
    const KvDbObjectId nowhere = addMap(kAerial);
    const std::optional<dt::ObjectMenuRecord> offline = dt::showObjectContextMenu(nowhere);
    ASSERT_TRUE(offline.has_value());
    EXPECT_EQ(enabledStates(*offline), (std::vector<bool>{false, false, true, false}));
    EXPECT_FALSE(dt::chooseContextMenuItem(L"Road")) << "inside a disabled popup";
    EXPECT_FALSE(dt::chooseContextMenuItem(L"Update Map Image"));
}

TEST_F(MapImageMenuTest, ATypeEveryObjectHasAlreadyOpensNothingForWrite) {
    const KvDbObjectId a = addMap(kRoad), b = addMap(kRoad, KvGePoint3d(150, 0, 0));
    dt::setPickfirst({a, b});
    // Made after both map images, so that their creation is not among the recorded write opens.
    WriteOpens writes(kvdbWorkingDatabase());
    choose(a, L"Road");
    EXPECT_TRUE(writes.objects.empty());
    EXPECT_TRUE(updatesAsked().empty());
    EXPECT_EQ(dt::transcript(), L"");
    choose(a, L"Optimal");
    // The recorder has run through both choices, so an empty list here covers the type item and
    // the resolution item together.
    EXPECT_TRUE(writes.objects.empty()) << "the resolution they have";
}

TEST_F(MapImageMenuTest, OnlyTheSelectedObjectsOfAnotherTypeChangeAndAreRecaptured) {
    const KvDbObjectId aerial = addMap(kAerial), road = addMap(kRoad, KvGePoint3d(150, 0, 0));
    // Has the type that is about to change but is outside the selection, so it shows that
    // selection decides and not type alone.
    const KvDbObjectId unselected = addMap(kAerial, KvGePoint3d(-300, 0, 0));
    dt::setPickfirst({aerial, road});
    WriteOpens writes(kvdbWorkingDatabase());
    // The right-click lands on the image that is a road map already. The change still reaches the
    // other selected one, since the item works on the selection and not just on the object under
    // the cursor.
    choose(road, L"Road");
    EXPECT_EQ(typeOf(aerial), kRoad);
    EXPECT_EQ(typeOf(road), kRoad);
    EXPECT_EQ(typeOf(unselected), kAerial);
    EXPECT_EQ(writes.objects, (std::vector<KvDbObjectId>{aerial}));
    // Outside a command the document is locked for the change.
    EXPECT_EQ(writes.locks, (std::vector<KvAp::DocLockMode>{KvAp::kWrite}));
    // The write lock recorded above is given back once the item is done.
    EXPECT_EQ(kvDocManagerPtr()->curDocument()->lockMode(), KvAp::kNotLocked);
    EXPECT_EQ(updatesAsked(), (std::vector<std::string>{update(aerial, 0)})) << "its type change recaptures it";
    ASSERT_NE(pixelsOf(aerial), nullptr);
    EXPECT_GT(meanColour(aerial)[0], 200) << "the pale streets";
    // Selected, but already of the chosen type: it is not recaptured and so still has no picture.
    EXPECT_EQ(pixelsOf(road), nullptr);
}

TEST_F(MapImageMenuTest, TheResolutionItemsSetTheirResolutions) {
    const KvDbObjectId map = addMap(kAerial);
    struct Case {
        const wchar_t* item;
        KvGeoMapResolution resolution;
    };
    // The order matters. A new map image starts at Optimal, so Optimal comes last, when the image
    // is at Coarse; placed first it would be no change, and the write open and the update expected
    // in each turn would not happen.
    for (const Case& c : {Case{L"Finer", kResolutionFiner}, Case{L"Fine", kResolutionFine},
                          Case{L"Coarse", kResolutionCoarse}, Case{L"Optimal", kResolutionOptimal}}) {
        SCOPED_TRACE(narrow(c.item));
        dt::setPickfirst({map});
        // A new recorder for each turn, so the list holds just the write open of this item.
        WriteOpens writes(kvdbWorkingDatabase());
        choose(map, c.item);
        EXPECT_EQ(resolutionOf(map), c.resolution);
        EXPECT_EQ(writes.objects, (std::vector<KvDbObjectId>{map}));
        EXPECT_EQ(updatesAsked(), (std::vector<std::string>{update(map, 0)}));
        EXPECT_NE(pixelsOf(map), nullptr);
    }
}

TEST_F(MapImageMenuTest, AnItemOfNeitherSubmenuRunsItsCommandInTheCurrentDocument) {
    const KvDbObjectId map = addMap(kAerial);
    // A second image that is neither clicked nor selected. The closing message counts 1 of 1, so
    // the command did not take it in.
    addMap(kAerial, KvGePoint3d(150, 0, 0));
    choose(map, L"Update Map Image");
    const std::vector<KvString> sent = dt::events();
    // The item posts the command as text instead of running it, so no update has been asked for
    // when the choice returns.
    EXPECT_NE(std::find(sent.begin(), sent.end(), L"sendMenuString _GEOMAPIMAGEUPDATE"), sent.end());
    EXPECT_TRUE(updatesAsked().empty()) << "once the menu is done";
    // The right-clicked object is the selection the command finds.
    dt::queueTaskDialogAnswer(L"Mappix.OptimizeGeomapImage", KvTaskDialogButton::kSecondCommand);
    // The posted command runs in these passes of the host's loop, which is why the answer to its
    // task dialog has to be queued before them.
    settle(2);
    EXPECT_EQ(updatesAsked(), (std::vector<std::string>{update(map, 0)}));
    EXPECT_EQ(dt::transcript(), L"\nCommand: _GEOMAPIMAGEUPDATE\n\n1 of total 1 map image(s) updated successfully.");
}

TEST_F(MapImageMenuTest, OneMenuServesEveryRightClickAndGoesWithTheModule) {
    const KvDbObjectId a = addMap(kRoad), b = addMap(kRoad, KvGePoint3d(150, 0, 0));
    // Taken before the first right-click, so the checks below measure what the right-clicks add,
    // whatever the host had loaded already.
    const size_t loaded = dt::menusLoaded(), held = dt::menusHeld();
    for (int i = 0; i < 3; ++i) {
        // Goes b, a, b, so the menu is asked for by different objects and by the same object
        // again.
        ASSERT_TRUE(dt::showObjectContextMenu(i % 2 ? a : b).has_value());
        ASSERT_TRUE(dt::chooseContextMenuItem(L"Road"));
    }
    dt::setCloudSupported(false);
    EXPECT_EQ(enabledStates(*dt::showObjectContextMenu(a)), (std::vector<bool>{false, false, true, false}));
    // One load for four right-clicks, the last of them with the items disabled: the states are set
    // on the same menu and need no new one.
    EXPECT_EQ(dt::menusLoaded(), loaded + 1);
    EXPECT_EQ(dt::menusHeld(), held + 1);
    ASSERT_TRUE(kvrxUnloadModule(L"Mappix.pgx", false));
    // Unloading gives the menu back, so the count of held menus returns to what it was before the
    // first right-click.
    EXPECT_EQ(dt::menusHeld(), held);
    EXPECT_EQ(dt::objectContextMenuCount(), 0u);
    EXPECT_FALSE(dt::showObjectContextMenu(a).has_value());
}

}  // namespace
