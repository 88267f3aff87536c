// The cloud sign-in manager of the host's web-services user interface.

#include "draxel/web_services_ui.h"

#include "draxel/rx.h"
#include "draxel_testing/web_services.h"
#include "host_state.h"

using namespace draxel_host;

namespace {

struct SignIn {
    bool signedIn = false;
    int logins = 0;
};

SignIn& signIn() {
    static SignIn s;
    return s;
}

}  // namespace

namespace Morvane::WebServicesUI {

WebServicesUIManager* WebServicesUIManager::GetInstance() {
    static WebServicesUIManager manager;
    return kvrxServiceIsRegistered(L"QUILLON") ? &manager : nullptr;
}

bool WebServicesUIManager::IsLoggedIn() const { return signIn().signedIn; }

bool WebServicesUIManager::Login() {
    ++signIn().logins;
    record(L"Login");
    signIn().signedIn = true;
    return true;
}

}  // namespace Morvane::WebServicesUI

void draxelResetWebServices() { signIn() = SignIn(); }

namespace draxel_testing {

void setSignedIn(bool on) { signIn().signedIn = on; }
bool signedIn() { return signIn().signedIn; }
int loginCalls() { return signIn().logins; }

}  // namespace draxel_testing
