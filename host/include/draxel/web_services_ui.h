#pragma once
// The host's web-services user interface: the sign-in manager of the host's cloud account.
// It comes with the web-services module, so there is one only while the service "QUILLON"
// is registered. Main thread only.

#include "draxel/kv_core.h"

namespace Morvane::WebServicesUI {

class DRAXEL_API WebServicesUIManager {
public:
    // The sign-in manager; null while the service "QUILLON" is not registered.
    static WebServicesUIManager* GetInstance();

    bool IsLoggedIn() const;
    // Starts the sign-in; here the user signs in at once. Answers whether it started.
    bool Login();
};

}  // namespace Morvane::WebServicesUI
