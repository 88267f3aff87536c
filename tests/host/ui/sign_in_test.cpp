// The host's cloud sign-in: the manager that comes with the web-services module, the sign-ins
// the host starts, and the observers told of signing in and out.

#include <gtest/gtest.h>

#include <vector>

#include "draxel/rx.h"
#include "draxel/web_services_ui.h"
#include "draxel_testing/host_testing.h"
#include "draxel_testing/web_services.h"

using draxel_testing::HostSession;
using Morvane::WebServicesUI::IWebServicesUIObserver;
using Morvane::WebServicesUI::WebServicesUIManager;

namespace {

// Records what the host tells an observer about signing in and out, and can remove itself from
// inside the sign-in call. The tests obtain the manager by loading the web-services module,
// register observers with it, and then change the sign-in state as the user, through the manager
// or through the cloud call. Each path must leave the same trace: the signed-in flag and one log
// entry per real change.
struct Observer : IWebServicesUIObserver {
    void OnLoggedIn() override {
        log.push_back(L"in");
        if (leaveWhenTold) WebServicesUIManager::GetInstance()->RemoveObserver(this);
    }
    void OnLoggedOut() override { log.push_back(L"out"); }
    std::vector<KvString> log;
    bool leaveWhenTold = false;
};

}  // namespace

TEST(HostSignIn, TheManagerComesWithTheWebServicesModule) {
    HostSession host;
    EXPECT_EQ(WebServicesUIManager::GetInstance(), nullptr);
    ASSERT_TRUE(kvrxLoadModule(L"KvQuillon.pgx", false));
    EXPECT_NE(WebServicesUIManager::GetInstance(), nullptr);
    // The module stays loaded here, so a null manager must be handled even with the module
    // present.
    draxel_testing::setSignInManagerAvailable(false);
    EXPECT_EQ(WebServicesUIManager::GetInstance(), nullptr) << "a web-services module without one";
    draxel_testing::setSignInManagerAvailable(true);
    ASSERT_TRUE(kvrxUnloadModule(L"KvQuillon.pgx", false));
    EXPECT_EQ(WebServicesUIManager::GetInstance(), nullptr);
    // Cloud support does not depend on the module, which has just been unloaded.
    EXPECT_TRUE(IsCloudSupported());
}

TEST(HostSignIn, ObserversHearTheUserSignInAndOutAndMayLeaveWhileTold) {
    HostSession host;
    kvrxLoadModule(L"KvQuillon.pgx", false);
    WebServicesUIManager* manager = WebServicesUIManager::GetInstance();
    Observer a, b;
    b.leaveWhenTold = true;
    manager->AddObserver(&a);
    manager->AddObserver(&b);
    // Adding the same observer again has no effect, so the count is two, not three.
    manager->AddObserver(&a);
    EXPECT_EQ(draxel_testing::signInObserverCount(), 2u);

    // b removes itself during this call, while the host is telling its observers; it therefore has
    // no "out" in its log.
    EXPECT_TRUE(draxel_testing::userSignsIn());
    EXPECT_FALSE(draxel_testing::userSignsIn()) << "already signed in: nobody is told";
    EXPECT_TRUE(manager->IsLoggedIn());
    EXPECT_TRUE(draxel_testing::userSignsOut());
    EXPECT_FALSE(draxel_testing::userSignsOut());
    manager->RemoveObserver(&a);
    // With a removed as well, the sign-in still succeeds but reaches nobody, so neither log grows.
    EXPECT_TRUE(draxel_testing::userSignsIn());
    EXPECT_EQ(a.log, (std::vector<KvString>{L"in", L"out"}));
    EXPECT_EQ(b.log, (std::vector<KvString>{L"in"}));
    EXPECT_EQ(draxel_testing::signInObserverCount(), 0u);
}

TEST(HostSignIn, SignInsTheHostStartsEndAsChosen) {
    struct Case {
        // One row sets the host's switches and the route taken; signedIn is the expected state
        // afterwards, and also what the observer's log depends on.
        const char* name;
        bool cloud, succeeds;
        bool throughManager;
        bool signedIn;
    };
    const Case cases[] = {
        {"cloud sign-in succeeds", true, true, false, true},
        {"cloud sign-in fails", true, false, false, false},
        {"no online services", false, true, false, false},
        {"manager sign-in succeeds", true, true, true, true},
        {"manager sign-in fails", true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new session for every row keeps the switches, the sign-in state and the call records
        // of one row out of the next.
        HostSession host;
        kvrxLoadModule(L"KvQuillon.pgx", false);
        Observer o;
        WebServicesUIManager::GetInstance()->AddObserver(&o);
        draxel_testing::setCloudSupported(c.cloud);
        draxel_testing::setSignInSucceeds(c.succeeds);
        int owner = 0;
        if (c.throughManager) {
            // Login returns true even in the row where signing in fails, so the outcome has to be
            // read from signedIn.
            EXPECT_TRUE(WebServicesUIManager::GetInstance()->Login());
            EXPECT_EQ(draxel_testing::loginCalls(), 1);
        } else {
            // This call returns the outcome itself, and the attempt is recorded with its owner
            // even when there are no online services.
            EXPECT_EQ(LogIntoCloudService(&owner), c.signedIn);
            EXPECT_EQ(draxel_testing::cloudSignIns(), std::vector<KvWindowHandle>{&owner});
        }
        EXPECT_EQ(draxel_testing::signedIn(), c.signedIn);
        EXPECT_EQ(o.log, c.signedIn ? std::vector<KvString>{L"in"} : std::vector<KvString>{});
    }
    HostSession host;
    EXPECT_TRUE(LogIntoCloudService(nullptr));
    // A null owner is recorded as the main window. No module is loaded in this session, so this
    // route works without the manager.
    EXPECT_EQ(draxel_testing::cloudSignIns(), std::vector<KvWindowHandle>{kdsw_drxlMainWnd()});
    EXPECT_TRUE(LogIntoCloudService(nullptr)) << "already signed in";
}
