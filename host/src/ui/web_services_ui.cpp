// The cloud sign-in of the host's web-services user interface: whether the host offers it,
// the sign-in manager, signing in and out, and the observers told of both.

#include "draxel/web_services_ui.h"

#include <vector>

#include "draxel/rx.h"
#include "web_services_internal.h"
#include "runtime_state.h"
#include "reactor_list.h"

using namespace draxel_host;
using Morvane::WebServicesUI::IWebServicesUIObserver;

namespace {

struct SignIn {
    bool cloudSupported = true;
    bool managerAvailable = true;
    bool signedIn = false;
    bool signInSucceeds = true;  // how the next sign-ins end
    int logins = 0;
    int loggedInQueries = 0;
    std::vector<KvWindowHandle> cloudSignInOwners;
    ReactorList<IWebServicesUIObserver*> observers;
};

SignIn& signIn() {
    static SignIn s;
    return s;
}

// Signs in or out and tells the observers; nothing when the state is already so.
bool changeSignIn(bool in) {
    SignIn& s = signIn();
    if (s.signedIn == in) return false;
    s.signedIn = in;
    record(in ? L"signed in" : L"signed out");
    s.observers.notify([in](IWebServicesUIObserver* o) {
        if (in) {
            o->OnLoggedIn();
        } else {
            o->OnLoggedOut();
        }
    });
    return true;
}

// The sign-in the user goes through: it ends as the tests or the session chose.
void runSignIn() {
    if (signIn().signInSucceeds) changeSignIn(true);
}

}  // namespace

namespace Morvane::WebServicesUI {

WebServicesUIManager* WebServicesUIManager::GetInstance() {
    static WebServicesUIManager manager;
    return kvrxServiceIsRegistered(L"QUILLON") && signIn().managerAvailable ? &manager : nullptr;
}

bool WebServicesUIManager::IsLoggedIn() const {
    ++signIn().loggedInQueries;
    return signIn().signedIn;
}

bool WebServicesUIManager::Login() {
    ++signIn().logins;
    record(L"Login");
    runSignIn();
    return true;
}

void WebServicesUIManager::AddObserver(IWebServicesUIObserver* observer) {
    if (signIn().observers.add(observer)) record(L"AddObserver");
}

void WebServicesUIManager::RemoveObserver(IWebServicesUIObserver* observer) {
    if (signIn().observers.remove(observer)) record(L"RemoveObserver");
}

}  // namespace Morvane::WebServicesUI

bool IsCloudSupported() { return signIn().cloudSupported; }

bool LogIntoCloudService(KvWindowHandle owner) {
    SignIn& s = signIn();
    if (!owner) owner = kdsw_drxlMainWnd();
    s.cloudSignInOwners.push_back(owner);
    record(L"LogIntoCloudService");
    if (!s.cloudSupported) return false;
    runSignIn();
    return s.signedIn;
}

void draxelResetWebServices() { signIn() = SignIn(); }

namespace draxel_host {

void setSignedIn(bool on) { signIn().signedIn = on; }
bool signedIn() { return signIn().signedIn; }
int loginCalls() { return signIn().logins; }
bool userSignsIn() { return changeSignIn(true); }
bool userSignsOut() { return changeSignIn(false); }
void setSignInSucceeds(bool succeeds) { signIn().signInSucceeds = succeeds; }
void setCloudSupported(bool supported) { signIn().cloudSupported = supported; }
void setSignInManagerAvailable(bool available) { signIn().managerAvailable = available; }
std::vector<KvWindowHandle> cloudSignIns() { return signIn().cloudSignInOwners; }
int loggedInQueries() { return signIn().loggedInQueries; }
size_t signInObserverCount() { return signIn().observers.size(); }

}  // namespace draxel_host
