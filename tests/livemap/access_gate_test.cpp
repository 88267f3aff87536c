// The online-map access gate: the consent notice once per process, the host's online services
// and sign-in manager, and the sign-in it starts.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <unistd.h>

#include "draxel/geo_map.h"
#include "draxel/host_app.h"
#include "draxel/rx.h"
#include "draxel_testing/host_testing.h"
#include "draxel_testing/task_dialogs.h"
#include "draxel_testing/web_services.h"
#include "livemap/access_gate.h"
#include "platform/shell_open.h"
#include "support/module_resources.h"

namespace fs = std::filesystem;
using draxel_testing::HostSession;

namespace {

// One id serves the queued answers, the removed definition, the loaded dialog and the count of
// notices shown.
const KvString kNotice = L"Mappix.InitialNotification";

// Filters the host's dialog records by id, so another task dialog would not be counted as the
// notice.
size_t noticesShown() {
    size_t n = 0;
    for (const auto& d : draxel_testing::taskDialogs()) n += d.id == kNotice;
    return n;
}

void setExpert(int16_t level) { draxel_testing::setSysVar(L"EXPERT", KvResBuf::ofShort(level)); }

// A host with the web-services module loaded (it registers "QUILLON") and a gate as the
// module's init leaves it, with the module's resource library, which holds the notice.
class AccessGateTest : public ::testing::Test {
protected:
    // The host member is constructed before this runs, so the module has a host to load into. The
    // gate's decision outlives a single test, and without the reset a consent given in one test
    // would answer the first call of the next.
    void SetUp() override {
        ASSERT_TRUE(mappix_test::useModuleResources());
        resetAccessGate();
        ASSERT_TRUE(kvrxLoadModule(L"KvQuillon.pgx", false));
    }
    HostSession host;
};

}  // namespace

// Uses no fixture, because one case needs a host without the web-services module, which the
// fixture would already have loaded.
TEST(AccessGate, AFirstCallRefusedBeforeTheNoticeShowsNothingAndTheMapPageCanAllowLater) {
    struct Case {
        const char* name;
        // breakIt runs on a fresh host before the first call, and mendIt later supplies just the
        // missing piece.
        std::function<void()> breakIt, mendIt;
    };
    const Case cases[] = {
        {"no online services", [] {
             // The module is loaded first, so the missing online services are the one reason left
             // to refuse.
             kvrxLoadModule(L"KvQuillon.pgx", false);
             draxel_testing::setCloudSupported(false);
         },
         [] { draxel_testing::setCloudSupported(true); }},
        {"no web-services module", [] {}, [] { kvrxLoadModule(L"KvQuillon.pgx", false); }},
        {"no sign-in manager", [] {
             kvrxLoadModule(L"KvQuillon.pgx", false);
             draxel_testing::setSignInManagerAvailable(false);
         },
         [] { draxel_testing::setSignInManagerAvailable(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostSession host;
        // Each case ends with the maps allowed, which would otherwise carry over into the next
        // one.
        resetAccessGate();
        c.breakIt();
        // Signed in, so the refusal cannot come from the sign-in state.
        draxel_testing::setSignedIn(true);
        // Starts as true, so the check below passes only if the gate writes false even when it
        // refuses.
        bool signedOut = true;
        // The arguments are, in order, whether to check sign-in, where to report a signed-out
        // user, and whether the map page is asking.
        EXPECT_FALSE(canUseOnlineMaps(false, &signedOut, false));
        EXPECT_FALSE(signedOut);
        // A refused call counts as the first run too, which is why mending the host does not bring
        // the notice back.
        EXPECT_TRUE(KvGeoMapUtil::hasRunCanUseMaps());
        EXPECT_FALSE(canUseOnlineMaps(true, nullptr, true)) << "still nothing to use";
        c.mendIt();
        EXPECT_FALSE(canUseOnlineMaps(false, nullptr, false)) << "the first call took the consent with it";
        EXPECT_TRUE(canUseOnlineMaps(true, nullptr, true));
        EXPECT_TRUE(canUseOnlineMaps(false, nullptr, false)) << "allowed for the rest of the process";
        EXPECT_EQ(noticesShown(), 0u);
        EXPECT_TRUE(draxel_testing::cloudSignIns().empty());
    }
}

TEST_F(AccessGateTest, ExpertFiveAllowsWithoutTheNoticeAndTheFirstCallStillSignsIn) {
    setExpert(5);
    bool signedOut = true;
    EXPECT_TRUE(canUseOnlineMaps(false, &signedOut, false));
    EXPECT_FALSE(signedOut);
    EXPECT_EQ(noticesShown(), 0u);
    // The call passed false for the sign-in check, yet one sign-in was started.
    ASSERT_EQ(draxel_testing::cloudSignIns().size(), 1u) << "the first call checks sign-in whatever it is asked";
    EXPECT_EQ(draxel_testing::cloudSignIns()[0], kdsw_drxlMainWnd());
    EXPECT_TRUE(draxel_testing::signedIn());
}

TEST_F(AccessGateTest, ANoticeAnsweredNoRefusesUntilTheMapPageAsksAgain) {
    draxel_testing::setSignedIn(true);
    draxel_testing::queueTaskDialogAnswer(kNotice, KvTaskDialogButton::kNo);
    EXPECT_FALSE(canUseOnlineMaps(false, nullptr, false));
    // Neither value of the sign-in check reopens the question: three calls so far, one notice.
    for (bool checkSignIn : {false, true}) EXPECT_FALSE(canUseOnlineMaps(checkSignIn, nullptr, false));
    EXPECT_EQ(noticesShown(), 1u);
    ASSERT_EQ(draxel_testing::taskDialogs()[0].parent, kdsw_drxlMainWnd());
    EXPECT_TRUE(canUseOnlineMaps(true, nullptr, true));
    EXPECT_TRUE(canUseOnlineMaps(false, nullptr, false));
    EXPECT_EQ(noticesShown(), 1u) << "the notice is not asked again";
    EXPECT_TRUE(draxel_testing::cloudSignIns().empty()) << "signed in all along";
}

TEST_F(AccessGateTest, ANoticeThatCannotBeLoadedCountsAsNo) {
    // With the definition gone the notice cannot be put up, so no dialog is recorded and the
    // refusal stands until the map page asks.
    draxel_testing::removeTaskDialogDefinition(KV_TASK_DIALOG_FILE, kNotice);
    draxel_testing::setSignedIn(true);
    EXPECT_FALSE(canUseOnlineMaps(true, nullptr, false));
    EXPECT_FALSE(canUseOnlineMaps(false, nullptr, false));
    EXPECT_TRUE(draxel_testing::taskDialogs().empty());
    EXPECT_TRUE(canUseOnlineMaps(false, nullptr, true));
}

TEST_F(AccessGateTest, SignInIsStartedOnceWhenNeededAndItsFailureReported) {
    struct Case {
        const char* name;
        // The first two fields set up the host; the rest are the results expected from one call.
        bool signedInBefore, signInSucceeds;
        bool answer, signedOut;
        size_t signIns;
    };
    const Case cases[] = {
        {"already signed in", true, true, true, false, 0},
        {"signs in", false, true, true, false, 1},
        {"sign-in fails", false, false, false, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Hides the fixture's host, so the sign-ins counted below belong to this case alone.
        HostSession host;
        resetAccessGate();
        kvrxLoadModule(L"KvQuillon.pgx", false);
        draxel_testing::setSignedIn(c.signedInBefore);
        draxel_testing::setSignInSucceeds(c.signInSucceeds);
        draxel_testing::queueTaskDialogAnswer(kNotice, KvTaskDialogButton::kYes);
        // Starts as the opposite of the expected value, so an output left unwritten fails in every
        // case.
        bool signedOut = !c.signedOut;
        EXPECT_EQ(canUseOnlineMaps(true, &signedOut, false), c.answer);
        EXPECT_EQ(signedOut, c.signedOut);
        EXPECT_EQ(draxel_testing::cloudSignIns().size(), c.signIns);
        EXPECT_EQ(draxel_testing::loginCalls(), 0) << "the gate signs in through the host, not the manager";
    }
}

TEST_F(AccessGateTest, ALaterCallWithoutSignInCheckDoesNotAskTheSignInManager) {
    draxel_testing::setSignedIn(true);
    draxel_testing::queueTaskDialogAnswer(kNotice, KvTaskDialogButton::kYes);
    ASSERT_TRUE(canUseOnlineMaps(false, nullptr, false));
    draxel_testing::userSignsOut();
    // Taken after the first call, which may itself have asked the manager; only a query made by
    // the next call would change the count.
    const int asked = draxel_testing::loggedInQueries();
    EXPECT_TRUE(canUseOnlineMaps(false, nullptr, false));
    EXPECT_EQ(draxel_testing::loggedInQueries(), asked);
    // Asked to check, it finds the user signed out and signs in again, over the main window
    // also for the map page (the dialog gives the gate no window of its own yet).
    bool signedOut = true;
    // The output tells the state after the attempt: the user was signed out before the call, but
    // the sign-in succeeded, so it is false.
    EXPECT_TRUE(canUseOnlineMaps(true, &signedOut, true));
    EXPECT_FALSE(signedOut);
    ASSERT_EQ(draxel_testing::cloudSignIns().size(), 1u);
    EXPECT_EQ(draxel_testing::cloudSignIns()[0], kdsw_drxlMainWnd());
}

TEST_F(AccessGateTest, TheNoticeShowsOncePerLoadOfTheModule) {
    draxel_testing::setSignedIn(true);
    draxel_testing::setDefaultTaskDialogAnswer(KvTaskDialogButton::kYes);
    // Calls 0 and 2 check sign-in, and call 3 comes from the map page; only call 0 shows the
    // notice.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(canUseOnlineMaps(i % 2 == 0, nullptr, i == 3));
    EXPECT_EQ(noticesShown(), 1u);
    // The module's init forgets the decision, and a fresh object enabler its has-run flag.
    resetAccessGate();
    ASSERT_TRUE(kvrxLoadModule(L"KvGeoLocationOE.kcm", false));
    // Set by hand, so the false read after the reload can only come from the module having been
    // loaded afresh.
    KvGeoMapUtil::setHasRunCanUseMaps(true);
    ASSERT_TRUE(kvrxUnloadModule(L"KvGeoLocationOE.kcm", false));
    ASSERT_TRUE(kvrxLoadModule(L"KvGeoLocationOE.kcm", false));
    EXPECT_FALSE(KvGeoMapUtil::hasRunCanUseMaps());
    EXPECT_TRUE(canUseOnlineMaps(false, nullptr, false));
    EXPECT_EQ(noticesShown(), 2u);
    EXPECT_TRUE(KvGeoMapUtil::hasRunCanUseMaps());
}

TEST_F(AccessGateTest, TheNoticesLinksOpenInTheBrowserAndTheAnswerStands) {
    // The process id keeps test processes running at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("mappix-gate-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path out = dir / "args.txt";
    const fs::path script = dir / "opener.sh";
    // Appends, because both openers write to the same file. The temporary stream closes at the end
    // of this statement, so the script is complete before it is run.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << out.string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    platform::setShellOpener(script.string());

    draxel_testing::setSignedIn(true);
    // Beside the Yes button, the answer carries the indices of the two links to follow, the second
    // one first.
    draxel_testing::queueTaskDialogAnswer(kNotice, draxel_testing::TaskDialogAnswer{KvTaskDialogButton::kYes, {1, 0}});
    EXPECT_TRUE(canUseOnlineMaps(false, nullptr, false));
    // The openers are separate processes, so the file may be incomplete until they have ended.
    platform::waitForShellOpens();
    platform::setShellOpener("");
    std::stringstream opened;
    opened << std::ifstream(out).rdbuf();
    fs::remove_all(dir);

    // The expected links are read from the notice's own definition, so editing them there does not
    // break the test.
    MvTaskDialog notice;
    ASSERT_TRUE(notice.load(mappix_test::moduleResourceLibrary(), KV_TASK_DIALOG_FILE, kNotice));
    const auto links = notice.hyperlinks();
    ASSERT_EQ(links.size(), 2u);
    // Each opens in its own opener process, so they may finish in either order.
    std::multiset<std::string> lines, expected;
    for (std::string line; std::getline(opened, line);) lines.insert(line);
    // Narrows character by character, which is exact only for ASCII links.
    for (const KvString& link : links) expected.insert(std::string(link.begin(), link.end()));
    // Multisets keep duplicates, so a link opened twice fails here where plain sets would hide it.
    EXPECT_EQ(lines, expected);
}
