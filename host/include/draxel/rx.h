#pragma once
// The host's extension framework: run-time objects and classes, dictionaries, the system
// registry, services, the dynamic linker and module loading.

#include <functional>
#include <map>
#include <memory>

#include "draxel/kv_core.h"

class KvRxClass;

class DRAXEL_API KvRxObject {
public:
    virtual ~KvRxObject();
    virtual KvRxClass* isA() const;
    static KvRxClass* desc();
    bool isKindOf(const KvRxClass* cls) const;
};

using KvRxPseudoConstructor = KvRxObject* (*)();

class DRAXEL_API KvRxClass : public KvRxObject {
public:
    KvRxClass(const KvString& name, KvRxClass* parent, int dwgVersion, int maintVersion, int proxyFlags,
              KvRxPseudoConstructor ctor, const KvString& dxfName, const KvString& appName);
    const KvString& name() const { return m_name; }
    KvRxClass* myParent() const { return m_parent; }
    void setParent(KvRxClass* parent) { m_parent = parent; }
    const KvString& parentName() const { return m_parentName; }
    int dwgVersion() const { return m_dwgVersion; }
    int maintenanceVersion() const { return m_maintVersion; }
    int proxyFlags() const { return m_proxyFlags; }
    const KvString& dxfName() const { return m_dxfName; }
    const KvString& appName() const { return m_appName; }
    KvRxObject* create() const { return m_ctor ? m_ctor() : nullptr; }
    bool isDerivedFrom(const KvRxClass* other) const;

private:
    friend KvRxClass* newKvRxClass(const wchar_t*, const wchar_t*, int, int, int, KvRxPseudoConstructor,
                                   const wchar_t*, const wchar_t*);
    KvString m_name;
    KvString m_parentName;
    KvRxClass* m_parent;
    int m_dwgVersion, m_maintVersion, m_proxyFlags;
    KvRxPseudoConstructor m_ctor;
    KvString m_dxfName, m_appName;
};

// A dictionary of run-time objects by name. Objects put into a dictionary are not owned by
// it unless the dictionary was made owning (the system registry's entries are the host's).
class DRAXEL_API KvRxDictionary : public KvRxObject {
public:
    KvRxObject* at(const KvString& key) const;
    // Stores obj under key and answers the object that was there before (or null).
    KvRxObject* atPut(const KvString& key, KvRxObject* obj);
    // Removes the entry and answers its object (or null).
    KvRxObject* remove(const KvString& key);
    bool has(const KvString& key) const { return m_entries.count(key) != 0; }
    size_t numEntries() const { return m_entries.size(); }
    const std::map<KvString, KvRxObject*>& entries() const { return m_entries; }

private:
    std::map<KvString, KvRxObject*> m_entries;
};

// The host's system registry: "ServiceDictionary", "ClassDictionary", "DynamicLinker",
// "DRXL_REGISTERED_COMMANDS", "KvEditor", ...
DRAXEL_API KvRxDictionary* kvrxSysRegistry();
DRAXEL_API KvRxDictionary* kvrxServiceDictionary();
DRAXEL_API KvRxDictionary* kvrxClassDictionary();

// Creates a run-time class under its name and parent name. When the class dictionary already
// holds a class of that name, that class is answered and nothing is created; the caller
// decides whether it is the same class. Parents are linked by kvrxBuildClassHierarchy.
DRAXEL_API KvRxClass* newKvRxClass(const wchar_t* name, const wchar_t* parentName, int dwgVersion = 0,
                                   int maintVersion = 0, int proxyFlags = 0, KvRxPseudoConstructor ctor = nullptr,
                                   const wchar_t* dxfName = nullptr, const wchar_t* appName = nullptr);
// Removes the class of that name from the class dictionary and deletes it.
DRAXEL_API void deleteKvRxClass(KvRxClass* cls);
DRAXEL_API void kvrxBuildClassHierarchy();
// Stops the process with the message.
[[noreturn]] DRAXEL_API void kvrx_abort(const wchar_t* message);

class DRAXEL_API KvRxService : public KvRxObject {
public:
    explicit KvRxService(const KvString& name) : m_name(name) {}
    const KvString& name() const { return m_name; }

private:
    KvString m_name;
};

// Registers a service object under the name (the service dictionary owns it until it is
// removed); answers the new service, or the one already registered under the name.
DRAXEL_API KvRxService* kvrxRegisterService(const wchar_t* serviceName);
DRAXEL_API bool kvrxServiceIsRegistered(const wchar_t* serviceName);

// The host's module loader and symbol table, found under "DynamicLinker".
class DRAXEL_API KvRxDynamicLinker : public KvRxObject {
public:
    static KvRxClass* desc();
    KvRxClass* isA() const override;

    // Loads a module by file name: a built-in sibling module, or a real shared object found
    // in the host's module folder. A loaded module is counted, not loaded twice.
    bool loadModule(const KvString& fileName, bool printIt, bool asCmd = false);
    bool unloadModule(const KvString& fileName, bool printIt);
    // Loads a module as an application (the same load, which runs its init).
    bool loadApp(const KvString& appName, bool printIt);
    bool isModuleLoaded(const KvString& fileName) const;
    KvArray<KvString> loadedModules() const;

    // The two registration operations a module may make at init with its init argument.
    bool unlockApplication(void* appId);
    bool registerAppMultiDocAware(void* appId);
    bool isApplicationLocked(void* appId) const;
    bool isAppMultiDocAware(void* appId) const;

    // Symbols published by modules under a service name.
    void* getSymbolAddress(const KvString& serviceName, const char* symbol) const;
    void registerSymbol(const KvString& serviceName, const char* symbol, void* address);
    void removeSymbols(const KvString& serviceName);

    struct Impl;
    KvRxDynamicLinker();
    ~KvRxDynamicLinker() override;
    Impl& impl() const { return *m_impl; }

private:
    std::unique_ptr<Impl> m_impl;
};

DRAXEL_API KvRxDynamicLinker* kvrxDynamicLinker();
DRAXEL_API bool kvrxLoadModule(const wchar_t* fileName, bool printIt, bool asCmd = false);
DRAXEL_API bool kvrxUnloadModule(const wchar_t* fileName, bool printIt);

// Application messages the host sends to a module's kvrxEntryPoint.
enum KvRxAppMsg : int {
    kNullMsg = 0,
    kInitAppMsg = 1,
    kUnloadAppMsg = 2,
    kLoadDwgMsg = 3,
    kUnloadDwgMsg = 4,
    kInvkSubrMsg = 5,
    kCfgMsg = 6,
    kEndMsg = 7,
    kQuitMsg = 8,
    kSaveMsg = 9,
    kDependencyMsg = 10,
    kNoDependencyMsg = 11,
    kOleUnloadAppMsg = 12,
    kPreQuitMsg = 13,
    kInitDialogMsg = 14,
    kEndDialogMsg = 15,
    kSuspendMsg = 16,
    kInitTabGroupMsg = 17,
    kEndTabGroupMsg = 18,
};

enum KvRxAppRetCode : int { kRetOK = 0, kRetError = 3 };

// Signatures a real module exports.
using KvRxEntryPointFn = int (*)(int msg, void* appId);
// Process attach (reason 1) and detach (reason 0) of the module file.
using KvRxModuleMainFn = int (*)(void* instance, unsigned reason, void* reserved);

// Background mode: the host runs without a user interface.
DRAXEL_API bool kvedIsInBackgroundMode();

// The host's string loader: copies the string of that id from the current resource source
// (a loaded resource library) into the buffer; answers its length, 0 when missing.
DRAXEL_API void* kvrxGetResourceHandle();
DRAXEL_API void kvrxSetResourceHandle(void* handle);
DRAXEL_API int kvrxLoadString(unsigned id, wchar_t* buffer, int size);

// Message boxes (recorded by the host).
enum KvMessageBoxIcon : int { kMbIconNone = 0, kMbIconError = 0x10, kMbIconWarning = 0x30, kMbIconInfo = 0x40 };
DRAXEL_API int kvedMessageBox(const KvString& text, const KvString& caption, int icon);

// Process-wide error text of the last failed system call (loading a library, a file).
namespace KvUt {
DRAXEL_API KvString GetSystemErrorMessage();
}
