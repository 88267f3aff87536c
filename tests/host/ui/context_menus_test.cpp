// Object context menus: the map-image menu of the resource library read through host menu
// objects, a context attached to the map-image class, what the user sees and chooses, and the
// command text a menu sends.

#include <gtest/gtest.h>

#include <memory>
#include <algorithm>
#include <string>
#include <vector>

#include "draxel/context_menus.h"
#include "draxel/documents.h"
#include "draxel/editor.h"
#include "draxel/geo_map.h"
#include "draxel/host_menu.h"
#include "draxel/resources.h"
#include "draxel_testing/context_menus.h"
#include "draxel_testing/editor_state.h"
#include "draxel_testing/host_testing.h"
#include "draxel_testing/map_images.h"
#include "support/module_resources.h"

using draxel_testing::HostSession;

namespace {


// Reads a module's menu resource through host menu objects, then attaches a context to the
// map-image class and drives right-clicks and choices through the testing API. Context is the
// go-between: showing a menu calls getMenuContext, which hands back a newly loaded menu, and an
// accepted choice returns as an id through onCommand. The fixture attaches the context in SetUp
// and detaches it in TearDown, before the member is destroyed. The last test leaves menus aside
// and follows command text sent to a document until pump runs it.
const KvString kMenuName = L"CONTEXT_MENU_GEOMAPIMAGE";
const KvArray<KvGePoint3d> kCorners = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};

// A context as a module writes one: the menu loaded anew for each right-click (the previous
// one destroyed), the online items switched as told, the ids chosen noted.
class Context : public KvEdUIContext {
public:
    explicit Context(void* library) : m_library(library) {}
    ~Context() override { kvDestroyMenu(m_menu); }
    void* getMenuContext(const KvRxClass* cls, const KvArray<KvDbObjectId>& ids) override {
        asked.push_back({cls, ids});
        MvHostMenu menu;
        // A failed load returns before m_menu is touched, so the menu of the last right-click
        // stays owned here.
        if (!menu.load(m_library, kMenuName)) return nullptr;
        MvHostMenu popup;
        // The popup is only borrowed from menu. Positions 0, 1 and 3 are the update item and the
        // two nested popups; position 2 is the separator, and the count check keeps position 3 in
        // range.
        if (popup.attach(menu.getSubMenu(L"PM_GEOMAPIMAGE_MAP_IMAGE")) && popup.getMenuItemCount() >= 4)
            for (unsigned position : {0u, 1u, 3u}) popup.enableItem(position, online, true);
        // The old menu must go before its pointer is overwritten. detach then takes the new one
        // out of the local object, so that it outlives this call and belongs to m_menu.
        kvDestroyMenu(m_menu);
        m_menu = menu.detach();
        // The host gets the address of the member, not the menu pointer itself, so this object
        // must stay where it is while the menu is in use.
        return &m_menu;
    }
    void onCommand(unsigned id) override { chosen.push_back(id); }
    void OnUpdateMenu() override { ++updates; }

    bool online = true;
    std::vector<std::pair<const KvRxClass*, KvArray<KvDbObjectId>>> asked;
    std::vector<unsigned> chosen;
    int updates = 0;

private:
    void* m_library;
    KvMenu* m_menu = nullptr;
};

// Flattens a shown menu into one string per item so that a whole menu compares at once. Each level
// indents by two spaces: Road at level 2 gives "    &Road", and a disabled level-1 item gives "
// &Update Map Image (off)".
std::vector<KvString> texts(const draxel_testing::ObjectMenuRecord& m) {
    std::vector<KvString> out;
    for (const auto& i : m.items)
        out.push_back(KvString(static_cast<size_t>(2 * i.level), L' ') + (i.separator ? L"----" : i.text) +
                      (i.enabled ? L"" : L" (off)"));
    return out;
}

}  // namespace

TEST(MapImageMenuResource, TheMenuHasTheShapeTheModuleReliesOnAndItsIcons) {
    void* lib = mappix_test::moduleResourceLibrary();
    ASSERT_NE(lib, nullptr);
    MvHostMenu menu;
    ASSERT_TRUE(menu.load(lib, kMenuName));
    EXPECT_FALSE(MvHostMenu().load(lib, L"CONTEXT_MENU_NONE"));
    // The loaded menu is a frame around a single popup, which is why every later lookup goes by
    // popup name.
    EXPECT_EQ(menu.getMenuItemCount(), 1);

    MvHostMenu popup, types, resolutions;
    ASSERT_TRUE(popup.attach(menu.getSubMenu(L"PM_GEOMAPIMAGE_MAP_IMAGE")));
    ASSERT_TRUE(types.attach(menu.getSubMenu(L"PM_GEOMAPIMAGE_TYPE"))) << "found below the map-image popup";
    ASSERT_TRUE(resolutions.attach(menu.getSubMenu(L"PM_GEOMAPIMAGE_RESOLUTION")));
    EXPECT_EQ(popup.getMenuItemCount(), 4);
    EXPECT_EQ(types.getMenuItemCount(), 3);
    EXPECT_EQ(resolutions.getMenuItemCount(), 4);
    EXPECT_EQ(popup.getMenuItemID(1), 0u) << "a popup";
    EXPECT_EQ(popup.getMenuItemID(2), 0u) << "a separator";
    // Position 7 lies past the four items and gives 0 as well, so 0 stands for "no command here"
    // in all three cases. The id collection below relies on that.
    EXPECT_EQ(popup.getMenuItemID(7), 0u);

    KvString command;
    ASSERT_TRUE(menu.getMenuItemCommandString(popup.getMenuItemID(0), command)) << "found from the top menu";
    EXPECT_EQ(command, L"_GEOMAPIMAGEUPDATE");
    // An item without command text still succeeds and clears the string left by the call before;
    // an unknown id fails.
    ASSERT_TRUE(menu.getMenuItemCommandString(types.getMenuItemID(2), command));
    EXPECT_EQ(command, L"") << "the module carries out the type items itself";
    EXPECT_FALSE(menu.getMenuItemCommandString(9999, command));

    // Every id differs, and the items with icons find theirs at 16 by 16.
    std::vector<unsigned> ids;
    for (MvHostMenu* m : {&popup, &types, &resolutions})
        for (int i = 0; i < m->getMenuItemCount(); ++i)
            if (unsigned id = m->getMenuItemID(i)) ids.push_back(id);
    // One update item, three types and four resolutions make 8; the two nested popups and the
    // separator gave 0 and were skipped.
    EXPECT_EQ(ids.size(), 8u);
    std::sort(ids.begin(), ids.end());
    // unique drops equal neighbours only, hence the sort first. It returns the end when no id
    // occurs twice.
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
    std::vector<unsigned> icons{popup.handle()->item(0).icon};
    for (size_t i = 0; i < 3; ++i) icons.push_back(types.handle()->item(i).icon);
    for (unsigned icon : icons) {
        std::unique_ptr<KvIcon, void (*)(KvIcon*)> loaded(kvLoadIcon(lib, icon), kvDestroyIcon);
        ASSERT_NE(loaded, nullptr) << icon;
        EXPECT_EQ(loaded->width(), 16);
        // Index 8 * 16 + 8 = 136 is the pixel at row 8, column 8. Its top byte must be full, so an
        // all-zero image fails.
        EXPECT_EQ(loaded->pixels()[8 * 16 + 8] >> 24, 0xFFu);
    }

    // Switching by position, and letting an attached menu go, leave the loaded one whole.
    EXPECT_TRUE(popup.enableItem(3, false, true));
    // Position 3 is the last of four items, so 4 is the first one refused.
    EXPECT_FALSE(popup.enableItem(4, false, true));
    // With false as the last argument the item is named by id, and the top menu reaches it inside
    // the nested popup.
    EXPECT_TRUE(menu.checkItem(types.getMenuItemID(0), true, false));
    EXPECT_TRUE(types.handle()->item(0).checked);
    EXPECT_FALSE(popup.handle()->item(3).enabled);
    // After detach the object holds no menu and counts -1, and the caller has to destroy what it
    // received.
    KvMenu* detached = menu.detach();
    EXPECT_EQ(menu.getMenuItemCount(), -1);
    kvDestroyMenu(detached);
}

class ObjectContextMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(lib, nullptr);
        ASSERT_TRUE(kvrxLoadModule(L"KvGeoLocationOE.kcm", false));
        ASSERT_TRUE(kvedAddObjectContextMenu(KvDbGeoMap::desc(), &context, this));
        map = draxel_testing::addMapImage(kAerial, kResolutionOptimal, 15, kCorners);
    }
    // Detaching comes first because the fixture's members, context among them, are destroyed after
    // TearDown.
    void TearDown() override { kvedRemoveObjectContextMenu(KvDbGeoMap::desc(), &context); }
    // Declaration order matters: context is built from lib, and host, declared first, is destroyed
    // last, so it is still there when the context destroys its menu.
    HostSession host;
    void* lib = mappix_test::moduleResourceLibrary();
    Context context{lib};
    KvDbObjectId map;
};

TEST_F(ObjectContextMenuTest, TheUserSeesTheContextsMenuForTheObjectAndItsSelection) {
    EXPECT_FALSE(kvedAddObjectContextMenu(KvDbGeoMap::desc(), &context, this)) << "attached once";
    const KvDbObjectId other = draxel_testing::addMapImage(kRoad, kResolutionFine, 15, kCorners);
    // The clicked object is put second on purpose: the context must receive the selection in its
    // own order, not with the clicked object moved to the front.
    draxel_testing::setPickfirst({other, map});
    auto shown = draxel_testing::showObjectContextMenu(map);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->className, L"KvDbGeoMap");
    ASSERT_EQ(context.asked.size(), 1u);
    EXPECT_EQ(context.asked[0].first, KvDbGeoMap::desc());
    EXPECT_EQ(context.asked[0].second, (KvArray<KvDbObjectId>{other, map})) << "the object was selected already";
    EXPECT_EQ(context.updates, 1);
    EXPECT_EQ(texts(*shown), (std::vector<KvString>{L"Map Image", L"  &Update Map Image", L"  Map &Type", L"    &Aerial",
                                                     L"    &Road", L"    &Hybrid", L"  ----", L"  &Resolution",
                                                     L"    Fi&ner", L"    &Fine", L"    &Optimal", L"    &Coarse"}));

    // Offline: the online items are off, and so is what lies in the popups turned off.
    context.online = false;
    shown = draxel_testing::showObjectContextMenu(other);
    ASSERT_TRUE(shown);
    EXPECT_EQ(draxel_testing::pickfirst(), (std::vector<KvDbObjectId>{other, map}));
    EXPECT_EQ(texts(*shown)[1], L"  &Update Map Image (off)");
    EXPECT_EQ(texts(*shown)[2], L"  Map &Type (off)");
    // Road itself was left enabled, as the context switches positions of the outer popup only; the
    // refusal comes from its parent. The failed choice also closes the menu, so the repeat fails
    // for another reason.
    EXPECT_FALSE(draxel_testing::chooseContextMenuItem(L"Road")) << "inside a popup that is off";
    EXPECT_FALSE(draxel_testing::chooseContextMenuItem(L"Road")) << "the menu is gone";
    EXPECT_TRUE(context.chosen.empty());

    // Not selected before: the right-click selects it alone.
    context.online = true;
    draxel_testing::setPickfirst({other});
    ASSERT_TRUE(draxel_testing::showObjectContextMenu(map));
    EXPECT_EQ(draxel_testing::pickfirst(), (std::vector<KvDbObjectId>{map}));
    EXPECT_EQ(draxel_testing::objectsWithContextMenu(), (std::vector<KvDbObjectId>{map, other}));
}

TEST_F(ObjectContextMenuTest, AChosenItemGoesToTheContextByTextOrId) {
    ASSERT_TRUE(draxel_testing::showObjectContextMenu(map));
    // Matching ignores case and the & mark, so "road" finds "&Road". Any choice, taken or refused,
    // uses up the menu, so each one here needs a menu shown anew.
    EXPECT_TRUE(draxel_testing::chooseContextMenuItem(L"road"));
    ASSERT_TRUE(draxel_testing::showObjectContextMenu(map));
    EXPECT_FALSE(draxel_testing::chooseContextMenuItem(L"Map Type")) << "a popup is not a command";
    ASSERT_TRUE(draxel_testing::showObjectContextMenu(map));
    // Text made of digits is taken as a command id.
    EXPECT_TRUE(draxel_testing::chooseContextMenuItem(L"2708"));
    ASSERT_TRUE(draxel_testing::showObjectContextMenu(map));
    // The context is removed while its menu is still open, so the choice has nobody to go to and
    // chosen keeps its two ids.
    kvedRemoveObjectContextMenu(KvDbGeoMap::desc(), &context);
    EXPECT_FALSE(draxel_testing::chooseContextMenuItem(L"Fine")) << "its context is gone";
    EXPECT_EQ(context.chosen, (std::vector<unsigned>{2703, 2708}));
    EXPECT_FALSE(draxel_testing::showObjectContextMenu(map));

    // No menu for objects of other classes, erased ones, or ones of another drawing.
    kvedAddObjectContextMenu(KvDbGeoMap::desc(), &context, this);
    EXPECT_FALSE(draxel_testing::showObjectContextMenu(kvdbWorkingDatabase()->modelSpaceId()));
    draxel_testing::newDocument(L"Drawing2.dwg");
    EXPECT_FALSE(draxel_testing::showObjectContextMenu(map));
}

namespace {
std::vector<KvString> g_answers;
// Collects words until the prompt returns something other than RTNORM. An empty answer is still
// RTNORM and is kept. The list is global because a plain function has nowhere else to put it.
void answeringCommand() {
    KvString a;
    while (kvedGetString(0, L"\nWord: ", a) == RTNORM) g_answers.push_back(a);
}
}  // namespace

TEST_F(ObjectContextMenuTest, AMenusCommandTextRunsOnceTheMenuIsDone) {
    KvEdCommandStack::get()->addCommand(L"TEST", L"WORDS", nullptr, 0, answeringCommand);
    g_answers.clear();
    KvApDocument* first = kvCurDoc();
    draxel_testing::newDocument(L"Drawing2.dwg");
    // The text goes to the first document while the second is current, so the run has to switch
    // back. The blank ends the command name, the first semicolon ends "one", the second gives an
    // empty answer, and "two" is ended by the text's own end.
    EXPECT_EQ(kvedSendMenuStringToExecute(first, L"_WORDS one;;two", true), Drxl::eOk);
    EXPECT_TRUE(g_answers.empty()) << "nothing runs inside the menu";
    draxel_testing::pump();
    EXPECT_EQ(kvCurDoc(), first);
    EXPECT_EQ(g_answers, (std::vector<KvString>{L"one", L"", L"two"}));
    EXPECT_NE(draxel_testing::transcript().find(L"Command: _WORDS"), KvString::npos);

    // Text of nothing but separators holds no command and is refused at once, with nothing left
    // for pump to run.
    EXPECT_EQ(kvedSendMenuStringToExecute(first, L" ;", false), Drxl::eInvalidInput);
    EXPECT_EQ(kvedSendMenuStringToExecute(nullptr, L"_WORDS", false), Drxl::eNoDocument);
    // A document closed before the task runs runs nothing.
    KvApDocument* second = draxel_testing::newDocument(L"Drawing3.dwg");
    ASSERT_EQ(kvedSendMenuStringToExecute(second, L"_WORDS three", false), Drxl::eOk);
    draxel_testing::closeDocument(second);
    draxel_testing::pump();
    // Still the three answers of the first run; "three" would have made it four.
    EXPECT_EQ(g_answers.size(), 3u);
}
