#pragma once
// The framework base of a module's application object: process attach and detach with the
// resource library, the dispatch of the host's messages, and the framework's part of init and
// unload (registration with the dynamic linker, the service and the command table).

#include <cstdint>

#include "draxel/editor.h"
#include "draxel/kv_core.h"

// One row of a module's command table; the table ends with a row whose handler is null.
struct KvGeoCommandEntry {
    const wchar_t* groupName;
    const wchar_t* globalName;
    const wchar_t* localName;  // null: loaded from the resource library by stringId
    int32_t flags;
    KvRxFunctionPtr handler;
    uint32_t stringId;
};

class KvRxPgxApp {
public:
    KvRxPgxApp() = default;
    virtual ~KvRxPgxApp();
    KvRxPgxApp(const KvRxPgxApp&) = delete;
    KvRxPgxApp& operator=(const KvRxPgxApp&) = delete;

    virtual bool processAttach(void* instance, void* reserved);
    virtual bool processDetach(void* instance, void* reserved);

    // One handler per host message 1 to 18, in message order; the defaults do nothing.
    virtual int onInitApp(void* appId);
    virtual int onUnloadApp(void* appId);
    virtual int onLoadDwg(void* appId);
    virtual int onUnloadDwg(void* appId);
    virtual int onInvkSubr(void* appId);
    virtual int onCfg(void* appId);
    virtual int onEnd(void* appId);
    virtual int onQuit(void* appId);
    virtual int onSave(void* appId);
    virtual int onDependency(void* appId);
    virtual int onNoDependency(void* appId);
    virtual int onOleUnloadApp(void* appId);
    virtual int onPreQuit(void* appId);
    virtual int onInitDialog(void* appId);
    virtual int onEndDialog(void* appId);
    virtual int onSuspend(void* appId);
    virtual int onInitTabGroup(void* appId);
    virtual int onEndTabGroup(void* appId);
    virtual int onNullMsg(void* appId);

    // Whether framework init unlocks the application (first flag) and registers it as
    // multi-document aware (second flag) with the dynamic linker.
    virtual bool unlocksApplication() const { return true; }
    virtual bool isMultiDocAware() const { return true; }
    virtual const wchar_t* resourceLibraryName() const { return nullptr; }
    virtual const wchar_t* serviceName() const { return nullptr; }
    virtual const KvGeoCommandEntry* commandTable() const { return nullptr; }

    // Sends a host message to its handler; unknown messages answer 0.
    int dispatch(int msg, void* appId);

    void* instanceHandle() const { return m_instance; }
    void* resourceHandle() const { return m_resources; }

protected:
    // The framework's first step of init and last step of unload.
    int frameworkInit(void* appId);
    int frameworkUnload();

private:
    void* m_instance = nullptr;
    void* m_resources = nullptr;
};
