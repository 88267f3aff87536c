// The module's status-bar item through the host's status bar: which balloon each notice
// shows, how a closed balloon takes the item down, the sign-in link, the menu that switches
// notifications off, and the repaint at idle.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "document/doc_info.h"
#include "statusbar/tray_item.h"
#include "draxel/editor.h"
#include "draxel/rx.h"
#include "draxel_testing/host_testing.h"
#include "draxel_testing/status_bar.h"
#include "draxel_testing/web_services.h"
#include "support/module_resources.h"

namespace {

using draxel_testing::BalloonRecord;

// Short names for the results a balloon can close with; the tests hand them to closeBalloon to
// play the user's or the clock's part.
constexpr int kClosed = KvTrayItemBubbleWindowControl::kClosed;
constexpr int kTimedOut = KvTrayItemBubbleWindowControl::kTimedOut;
constexpr int kLinkClicked = KvTrayItemBubbleWindowControl::kLinkClicked;

// Each test has its own host session, while the module's item and its notification switch live on
// between tests. The session is a member, so it exists before SetUp and is still there when
// TearDown uses the status bar.
class TrayItemTest : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no test compares texts without the
    // module's resources.
    void SetUp() override { ASSERT_TRUE(mappix_test::useModuleResources()); }
    void TearDown() override {
        // The item and the switch are the module's, and outlive the host: leave them as a
        // fresh load of the module has them.
        if (!balloonNotificationsOn()) switchNotifications();
        // Comes after the switch, which can then work through an item that is still up instead of
        // making one for the purpose.
        removeGeoTrayItem();
    }

    // Chooses the switch in the item's menu (of an item made for it when none is up);
    // answers the menu as it was shown.
    draxel_testing::ContextMenuRecord switchNotifications() {
        // The status bar is handed a plain pointer, so the temporary item has to live through the
        // click and its menu; it is destroyed when the function returns.
        std::unique_ptr<KvGeoTrayItem> own;
        if (!geoTrayItem()) {
            own = std::make_unique<KvGeoTrayItem>();
            kvedGetApplicationStatusBar()->TrayItemAdd(own.get(), false);
        }
        // The answer is queued before the click because the click itself brings up the menu. 2594
        // is the id that the menu test below expects on the one entry.
        draxel_testing::answerNextContextMenu(2594);
        EXPECT_TRUE(draxel_testing::clickTrayItem(L"KvSbGeoTrayItem"));
        auto menus = draxel_testing::contextMenusShown();
        // The last record is the menu of this click, since earlier ones may be in the list. With
        // none shown, an empty record lets the caller's size check fail instead of reading back()
        // of an empty vector.
        return menus.empty() ? draxel_testing::ContextMenuRecord{} : menus.back();
    }

    // Matches the whole text of an event. A test that must tell a new event from an older one
    // calls clearEvents first.
    static bool hasEvent(const KvString& event) {
        auto ev = draxel_testing::events();
        return std::find(ev.begin(), ev.end(), event) != ev.end();
    }

    draxel_testing::HostSession m_host;
};

// Runs through kinds 1 to 3 and takes each one down again at the end of its turn, so the next kind
// starts without an item and has to add it anew.
TEST_F(TrayItemTest, EachKindPutsUpTheItemWithItsBalloon) {
    struct Case {
        int kind;
        const wchar_t* title;
        const wchar_t* text;
        const wchar_t* link;
    };
    // The texts are compared exactly, line breaks included. Kind 3 is the one case with a link.
    const Case cases[] = {
        {1, L"Cannot load online maps", L"The Internet connection timed out or the map\nserver is not responding.", L""},
        {2, L"Cannot locate your position",
         L"The location sensors may not be responding\nor are obstructed. Try again later.", L""},
        {3, L"You are disconnected from online maps",
         L"You have signed out of Nimbra. You must\nsign in to access online maps.", L"Click here to sign in to Nimbra."},
    };
    std::vector<BalloonRecord> announced;
    // Records balloons at the moment they open, which is checked apart from openBalloons(), the
    // list of those still open afterwards.
    draxel_testing::setBalloonShownHook([&](const BalloonRecord& b) { announced.push_back(b); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Without clearing, the add and remove events of the kind before would satisfy the checks
        // of this one, and announced would hold two records on the second turn.
        draxel_testing::clearEvents();
        announced.clear();
        showGeoNotification(c.kind);
        // Fatal, because the next line reads element 0.
        ASSERT_EQ(announced.size(), 1u) << "the host announces each balloon as it opens";
        EXPECT_EQ(announced[0].title, c.title);
        const auto items = draxel_testing::trayItems();
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].name, L"KvSbGeoTrayItem");
        EXPECT_EQ(items[0].iconWidth, 16);
        EXPECT_EQ(items[0].iconHeight, 16);
        EXPECT_TRUE(hasEvent(L"trayItemAdd KvSbGeoTrayItem update"));
        const auto balloons = draxel_testing::openBalloons();
        ASSERT_EQ(balloons.size(), 1u);
        EXPECT_EQ(balloons[0].item, L"KvSbGeoTrayItem");
        EXPECT_EQ(balloons[0].iconType, KvTrayItemBubbleWindowControl::kIconInfo);
        EXPECT_EQ(balloons[0].title, c.title);
        EXPECT_EQ(balloons[0].text, c.text);
        EXPECT_EQ(balloons[0].link, c.link);
        ASSERT_NE(geoTrayItem(), nullptr);
        EXPECT_EQ(geoTrayItem()->kind(), c.kind);

        // Kind 0 takes the item down with its balloon.
        showGeoNotification(KvGeoBalloon::kNone);
        EXPECT_TRUE(draxel_testing::trayItems().empty());
        EXPECT_TRUE(draxel_testing::openBalloons().empty());
        EXPECT_EQ(geoTrayItem(), nullptr);
        EXPECT_TRUE(hasEvent(L"trayItemRemove KvSbGeoTrayItem update"));
    }
}

TEST_F(TrayItemTest, ANewKindReplacesTheOpenBalloonAndKeepsTheItem) {
    showGeoNotification(KvGeoBalloon::kOnlineMaps);
    // The address is kept to show later that the same object is still in use, not a second item
    // made in its place. The log is cleared next, so that the add event of the first notice does
    // not count against the last check.
    KvGeoTrayItem* first = geoTrayItem();
    draxel_testing::clearEvents();
    showGeoNotification(KvGeoBalloon::kLocate);
    // The kind-1 balloon was closed (and told so), yet the item stays for the new one.
    EXPECT_TRUE(hasEvent(L"closeBubbleWindow 3"));
    EXPECT_EQ(geoTrayItem(), first);
    ASSERT_EQ(draxel_testing::trayItems().size(), 1u);
    const auto balloons = draxel_testing::openBalloons();
    ASSERT_EQ(balloons.size(), 1u);
    EXPECT_EQ(balloons[0].title, L"Cannot locate your position");
    EXPECT_FALSE(hasEvent(L"trayItemAdd KvSbGeoTrayItem update"));
}

// Each of the three results has to take the item down, and each turn shows the notice again to get
// a new item and balloon.
TEST_F(TrayItemTest, TheBalloonClosingTakesTheItemDown) {
    for (int result : {kClosed, kTimedOut, kLinkClicked}) {
        SCOPED_TRACE(result);
        showGeoNotification(KvGeoBalloon::kOnlineMaps);
        ASSERT_TRUE(draxel_testing::closeBalloon(result));
        EXPECT_TRUE(draxel_testing::trayItems().empty());
        EXPECT_EQ(geoTrayItem(), nullptr);
    }
    // Any other result changes nothing.
    showGeoNotification(KvGeoBalloon::kOnlineMaps);
    ASSERT_TRUE(draxel_testing::closeBalloon(2));
    // The balloon is gone but its item is still up; TearDown removes it.
    EXPECT_EQ(draxel_testing::trayItems().size(), 1u);
    EXPECT_NE(geoTrayItem(), nullptr);
}

// The first row meets all the conditions for a sign-in: web services loaded, signed out, kind 3,
// closed by the link. Each later row changes one of them and expects no login.
TEST_F(TrayItemTest, TheSignInLinkSignsInOnlyWhenSignedOut) {
    struct Case {
        const char* name;
        bool webServices;
        bool signedIn;
        int kind;
        int result;
        int logins;
    };
    const Case cases[] = {
        {"signed out, link", true, false, 3, kLinkClicked, 1},
        {"signed in, link", true, true, 3, kLinkClicked, 0},
        {"signed out, closed", true, false, 3, kClosed, 0},
        {"signed out, another kind's link", true, false, 1, kLinkClicked, 0},
        {"no web services", false, false, 3, kLinkClicked, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A session for each row, since the expected login counts do not add up over the rows and
        // the last row needs a host where the web services module was not loaded.
        draxel_testing::HostSession host;
        if (c.webServices) {
            ASSERT_TRUE(kvrxLoadModule(L"KvQuillon.pgx", false));
        }
        draxel_testing::setSignedIn(c.signedIn);
        showGeoNotification(c.kind);
        ASSERT_TRUE(draxel_testing::closeBalloon(c.result));
        EXPECT_TRUE(draxel_testing::trayItems().empty());
        EXPECT_EQ(draxel_testing::loginCalls(), c.logins);
        // Signed in at the end means signed in before or by the link: the first row gives false or
        // 1 > 0, so true; the third gives false or 0 > 0, so false.
        EXPECT_EQ(draxel_testing::signedIn(), c.signedIn || c.logins > 0);
    }
}

TEST_F(TrayItemTest, TheMenuSwitchesNotificationsAndShowsTheSwitchChecked) {
    showGeoNotification(KvGeoBalloon::kOnlineMaps);
    const auto menu = switchNotifications();
    EXPECT_EQ(menu.item, L"KvSbGeoTrayItem");
    ASSERT_EQ(menu.items.size(), 1u);
    EXPECT_EQ(menu.items[0].id, 2594u);
    EXPECT_EQ(menu.items[0].text, L"Display &Balloon Notifications");
    // The record holds the menu as it was when shown, before the choice took effect. So the entry
    // is checked here although notifications are off once the call returns, and unchecked in the
    // second menu although they end up on.
    EXPECT_TRUE(menu.items[0].checked);
    EXPECT_EQ(menu.answer, 2594u);
    ASSERT_FALSE(balloonNotificationsOn());

    // Off: no kind shows anything, kind 0 leaves the item, a closed balloon leaves it too.
    for (int kind : {2, 3}) showGeoNotification(kind);
    // The one balloon is the kind-1 balloon opened before the switch; kinds 2 and 3 neither
    // replaced it nor added to it.
    ASSERT_EQ(draxel_testing::openBalloons().size(), 1u);
    EXPECT_EQ(draxel_testing::openBalloons()[0].title, L"Cannot load online maps");
    // A failed map load and kind 0 reach the item by other calls, and have to leave the open
    // balloon alone as well, so that it is still there for the close that follows.
    notifyOnlineMapsLoadFailed(kvCurDoc());
    showGeoNotification(KvGeoBalloon::kNone);
    ASSERT_TRUE(draxel_testing::closeBalloon(kClosed));
    EXPECT_EQ(draxel_testing::trayItems().size(), 1u);
    EXPECT_TRUE(draxel_testing::openBalloons().empty());

    // A menu dismissed changes nothing; the switch turns them back on, now unchecked.
    EXPECT_TRUE(draxel_testing::clickTrayItem(L"KvSbGeoTrayItem"));
    EXPECT_FALSE(balloonNotificationsOn());
    const auto again = switchNotifications();
    ASSERT_EQ(again.items.size(), 1u);
    EXPECT_FALSE(again.items[0].checked);
    EXPECT_TRUE(balloonNotificationsOn());
    // The same call left the item up while notifications were off; now that they are on it takes
    // the item down.
    showGeoNotification(KvGeoBalloon::kNone);
    EXPECT_TRUE(draxel_testing::trayItems().empty());
}

TEST_F(TrayItemTest, TheStatusBarIsRepaintedOnceAtIdleAfterABalloon) {
    kvedRegisterOnIdleWinMsg(&repaintTrayItemOnIdle);
    draxel_testing::pump();
    EXPECT_TRUE(draxel_testing::statusBarInvalidations().empty()) << "nothing to repaint without an item";
    showGeoNotification(KvGeoBalloon::kOnlineMaps);
    // Showing the notice may invalidate the status bar by itself, so the count is taken
    // afterwards. If it is 1 here, two pumps must bring it to 2, not 3: the second pump shows that
    // the repaint is not repeated.
    const size_t afterAdd = draxel_testing::statusBarInvalidations().size();
    draxel_testing::pump();
    draxel_testing::pump();
    const auto invalidations = draxel_testing::statusBarInvalidations();
    ASSERT_EQ(invalidations.size(), afterAdd + 1);
    EXPECT_TRUE(invalidations.back()) << "with erasing";
    kvedRemoveOnIdleWinMsg(&repaintTrayItemOnIdle);
}

TEST_F(TrayItemTest, ABalloonThatCannotBeReplacedStaysAndStillTakesTheItemDown) {
    showGeoNotification(KvGeoBalloon::kOnlineMaps);
    // The failure covers the second notice alone; it is switched off again before the balloon is
    // closed for good at the end.
    draxel_testing::setCloseBalloonsFails(true);
    showGeoNotification(KvGeoBalloon::kSignedOut);
    draxel_testing::setCloseBalloonsFails(false);
    const auto balloons = draxel_testing::openBalloons();
    ASSERT_EQ(balloons.size(), 1u);
    EXPECT_EQ(balloons[0].title, L"Cannot load online maps");
    // The kind has to go on matching the balloon on screen, because a click on the link is judged
    // by it: kind 3 would sign in.
    EXPECT_EQ(geoTrayItem()->kind(), KvGeoBalloon::kOnlineMaps);
    ASSERT_TRUE(draxel_testing::closeBalloon(kClosed));
    EXPECT_TRUE(draxel_testing::trayItems().empty());
}

TEST_F(TrayItemTest, AFailedTileShowsTheOnlineMapsBalloonWhenTheDocumentAllowsIt) {
    // Without a document the notice is dropped, and no item appears.
    notifyOnlineMapsLoadFailed(nullptr);
    EXPECT_TRUE(draxel_testing::trayItems().empty());
    KvGeoDocInfo* state = KvGeoDocInfo::get(kvCurDoc());
    ASSERT_NE(state, nullptr);
    // The flag belongs to this document's state. The same call is made with it off and then on, so
    // the flag alone accounts for the difference.
    state->balloonsForDocument = false;
    notifyOnlineMapsLoadFailed(kvCurDoc());
    EXPECT_TRUE(draxel_testing::trayItems().empty());
    state->balloonsForDocument = true;
    notifyOnlineMapsLoadFailed(kvCurDoc());
    const auto balloons = draxel_testing::openBalloons();
    ASSERT_EQ(balloons.size(), 1u);
    EXPECT_EQ(balloons[0].title, L"Cannot load online maps");
    // Drops the document's state, so that the flag changed here does not stay behind.
    KvGeoDocInfo::remove(kvCurDoc());
}

}  // namespace
