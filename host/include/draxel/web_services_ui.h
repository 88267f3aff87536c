#pragma once
// The host's web-services user interface: the sign-in manager of the host's cloud account.
// It comes with the web-services module, so there is one only while the service "QUILLON"
// is registered. Main thread only.

#include "draxel/window_handle.h"
#include "draxel/kv_core.h"

namespace Morvane::WebServicesUI {

// Told when the user signs in to or out of the host's cloud account.
class IWebServicesUIObserver {
public:
    virtual void OnLoggedIn() = 0;
    virtual void OnLoggedOut() = 0;

protected:
    ~IWebServicesUIObserver() = default;
};

class DRAXEL_API WebServicesUIManager {
public:
    // The sign-in manager; null while the service "QUILLON" is not registered.
    static WebServicesUIManager* GetInstance();

    bool IsLoggedIn() const;
    // Starts the host's sign-in over its main window and returns when it is finished.
    // Answers whether it started (always, here).
    bool Login();
    // Observers are told from a copy of the list, so one may come or go while told.
    void AddObserver(IWebServicesUIObserver* observer);
    void RemoveObserver(IWebServicesUIObserver* observer);
};

}  // namespace Morvane::WebServicesUI

// Whether this host offers online services (its cloud account).
DRAXEL_API bool IsCloudSupported();
// Starts the host's sign-in to its cloud account over the owner window (the main window when
// null) and returns when it is finished; answers whether the user is signed in afterwards.
DRAXEL_API bool LogIntoCloudService(KvWindowHandle owner);
