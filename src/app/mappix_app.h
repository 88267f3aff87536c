/*
 * Answers the framework's virtual queries with this module's fixed values and overrides three
 * message handlers; because unlocksApplication returns false, framework init does not unlock the
 * application but still registers it as multi-document aware.
 */
#pragma once
// The module's application object.

#include "app/pgx_app.h"
#include "util/module/service_name.h"

class MappixPgxApp : public KvRxPgxApp {
public:
    static MappixPgxApp& instance();

    int onInitApp(void* appId) override;
    int onUnloadApp(void* appId) override;
    int onQuit(void* appId) override;

    bool unlocksApplication() const override { return false; }
    bool isMultiDocAware() const override { return true; }
    const wchar_t* resourceLibraryName() const override { return L"KvGeoLocationRes.dll"; }
    const wchar_t* serviceName() const override { return mappix::kServiceName; }
    const KvGeoCommandEntry* commandTable() const override;
};
