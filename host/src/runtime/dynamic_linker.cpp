// The dynamic linker: loading and unloading modules (real shared objects and the host's
// built-in sibling modules), the symbols modules publish, and the host's string loader.

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/letter_case.h"
#include "runtime_state.h"
#include "platform/dynlib.h"

using namespace draxel_host;

struct KvRxDynamicLinker::Impl {
    // Download threads look symbols up while a sibling module may be loaded on the main thread.
    mutable std::mutex lock;
    std::map<KvString, std::map<std::string, void*>> symbols;
    // The real module that registered each service during its init, by its library handle;
    // its exports are found under the service's name while it stays loaded.
    std::map<KvString, void*> serviceOwners;
    // The real module whose init runs now (null while a built-in module loads).
    void* initialising = nullptr;
    // Each module's exported C++ functions by their signature as the demangler writes it
    // ("KvGeoLocation::getLiveMapType(KvViewport const*)"), read on the first lookup.
    mutable std::map<void*, std::map<std::string, std::string>> signatures;
};

KvRxDynamicLinker::KvRxDynamicLinker() : m_impl(std::make_unique<Impl>()) {}
KvRxDynamicLinker::~KvRxDynamicLinker() = default;

KvRxClass* KvRxDynamicLinker::desc() {
    static KvRxClass cls(L"KvRxDynamicLinker", KvRxObject::desc(), 0, 0, 0, nullptr, L"", L"");
    return &cls;
}
KvRxClass* KvRxDynamicLinker::isA() const { return desc(); }

KvRxDynamicLinker* kvrxDynamicLinker() { return ownedRegistryEntry<KvRxDynamicLinker>(L"DynamicLinker"); }

namespace {

// Services registered while a module's init runs are that module's.
class InitialisingModule {
public:
    explicit InitialisingModule(void* handle) : m_impl(kvrxDynamicLinker()->impl()) {
        std::lock_guard guard(m_impl.lock);
        m_previous = m_impl.initialising;
        m_impl.initialising = handle;
    }
    ~InitialisingModule() {
        std::lock_guard guard(m_impl.lock);
        m_impl.initialising = m_previous;
    }
    InitialisingModule(const InitialisingModule&) = delete;
    InitialisingModule& operator=(const InitialisingModule&) = delete;

private:
    KvRxDynamicLinker::Impl& m_impl;
    void* m_previous = nullptr;
};

// The module's services and signatures go with its code.
void forgetModule(void* handle) {
    KvRxDynamicLinker::Impl& impl = kvrxDynamicLinker()->impl();
    std::lock_guard guard(impl.lock);
    std::erase_if(impl.serviceOwners, [&](const auto& entry) { return entry.second == handle; });
    impl.signatures.erase(handle);
}

std::map<std::string, std::string> readSignatures(void* handle) {
    std::map<std::string, std::string> signatures;
    for (const std::string& name : platform::exportedSymbols(handle)) {
        int status = 0;
        char* demangled = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
        if (status == 0 && demangled && std::strchr(demangled, '(')) signatures.emplace(demangled, name);
        std::free(demangled);
    }
    return signatures;
}

LoadedModule* findModule(const KvString& fileName) {
    for (auto& m : state().modules)
        if (platform::sameTextNoCase(m->fileName, fileName)) return m.get();
    return nullptr;
}

std::string modulePath(const KvString& fileName) {
    std::string folder = state().moduleFolder;
    if (folder.empty()) folder = platform::folderOfAddress(reinterpret_cast<const void*>(&kvrxLoadModule));
    std::string name = narrow(fileName);
    if (!name.empty() && name[0] == '/') return name;
    return folder + "/" + name;
}

void printLoad(bool printIt, const KvString& text) {
    if (printIt) writeTranscript(text);
}

bool loadRealModule(const KvString& fileName, bool printIt) {
    std::string path = modulePath(fileName);
    void* handle = platform::loadLibrary(path);
    if (!handle) {
        printLoad(printIt, L"\nUnable to load " + fileName + L": " + widen(platform::lastLibraryError()) + L"\n");
        return false;
    }
    auto module = std::make_unique<LoadedModule>();
    module->fileName = fileName;
    module->handle = handle;
    module->moduleMain = reinterpret_cast<KvRxModuleMainFn>(platform::findSymbol(handle, "kvrxModuleMain"));
    module->entry = reinterpret_cast<KvRxEntryPointFn>(platform::findSymbol(handle, "kvrxEntryPoint"));
    if (!module->entry) {
        printLoad(printIt, L"\n" + fileName + L" is not a module: no kvrxEntryPoint.\n");
        platform::freeLibrary(handle);
        return false;
    }
    // Process attach; a refused attach means the module does not load.
    if (module->moduleMain && !module->moduleMain(handle, 1, nullptr)) {
        record(L"attachFailed " + fileName);
        platform::freeLibrary(handle);
        return false;
    }
    LoadedModule* raw = module.get();
    state().modules.push_back(std::move(module));
    record(L"initApp " + fileName);
    int rc = kRetError;
    {
        InitialisingModule initialising(handle);
        rc = raw->entry(kInitAppMsg, raw);
    }
    if (rc != kRetOK) {
        record(L"initFailed " + fileName);
        forgetModule(handle);
        if (raw->moduleMain) raw->moduleMain(handle, 0, nullptr);
        auto& mods = state().modules;
        mods.erase(std::find_if(mods.begin(), mods.end(), [&](auto& m) { return m.get() == raw; }));
        platform::freeLibrary(handle);
        printLoad(printIt, L"\nUnable to initialize " + fileName + L".\n");
        return false;
    }
    printLoad(printIt, L"\n" + fileName + L" loaded.\n");
    return true;
}

std::map<KvString, BuiltInModule>& builtInModules() {
    static std::map<KvString, BuiltInModule> modules;
    return modules;
}

// Set while the host shuts down (draxelShutdownModules).
bool g_shuttingDown = false;

void unloadRealModule(LoadedModule* m) {
    record(L"unloadApp " + m->fileName);
    m->entry(kUnloadAppMsg, m);
    // What a task still posted holds may be the module's: it goes while the code is there.
    if (g_shuttingDown) dropPostedTasksAtShutdown();
    if (m->moduleMain) m->moduleMain(m->handle, 0, nullptr);
    forgetModule(m->handle);
    platform::freeLibrary(m->handle);
}

}  // namespace

void draxel_host::setBuiltInModules(std::map<KvString, BuiltInModule> byLowerCaseName) {
    builtInModules() = std::move(byLowerCaseName);
}

bool draxel_host::isBuiltInModule(const KvString& fileName) { return builtInModules().count(lower(fileName)) != 0; }

bool draxel_host::loadBuiltInModule(const KvString& fileName) {
    auto it = builtInModules().find(lower(fileName));
    return it != builtInModules().end() && it->second.load();
}

void draxel_host::unloadBuiltInModule(const KvString& fileName) {
    auto it = builtInModules().find(lower(fileName));
    if (it != builtInModules().end()) it->second.unload();
}

bool KvRxDynamicLinker::loadModule(const KvString& fileName, bool printIt, bool asCmd) {
    State& s = state();
    record(L"loadModule " + fileName);
    if (LoadedModule* m = findModule(fileName)) {
        ++m->refs;
        return true;
    }
    if (isBuiltInModule(fileName)) {
        if (s.failingModules.count(lower(fileName))) {
            printLoad(printIt, L"\nUnable to load " + fileName + L".\n");
            return false;
        }
        // A sibling's services are the host's, even when a module's init loads it.
        InitialisingModule builtIn(nullptr);
        if (!loadBuiltInModule(fileName)) return false;
        auto module = std::make_unique<LoadedModule>();
        module->fileName = fileName;
        module->builtIn = true;
        s.modules.push_back(std::move(module));
        return true;
    }
    return loadRealModule(fileName, printIt);
}

bool KvRxDynamicLinker::unloadModule(const KvString& name, bool printIt) {
    // A copy: the name may be the module's own, which goes with it.
    const KvString fileName = name;
    record(L"unloadModule " + fileName);
    LoadedModule* m = findModule(fileName);
    if (!m) return false;
    if (--m->refs > 0) return true;
    if (m->builtIn) {
        unloadBuiltInModule(m->fileName);
    } else {
        unloadRealModule(m);
    }
    auto& mods = state().modules;
    mods.erase(std::find_if(mods.begin(), mods.end(), [&](auto& p) { return p.get() == m; }));
    printLoad(printIt, L"\n" + fileName + L" unloaded.\n");
    return true;
}

bool KvRxDynamicLinker::loadApp(const KvString& appName, bool printIt) {
    record(L"loadApp " + appName);
    return loadModule(appName, printIt, false);
}

bool KvRxDynamicLinker::isModuleLoaded(const KvString& fileName) const { return findModule(fileName) != nullptr; }

KvArray<KvString> KvRxDynamicLinker::loadedModules() const {
    KvArray<KvString> names;
    for (auto& m : state().modules) names.push_back(m->fileName);
    return names;
}

namespace {
LoadedModule* moduleOfAppId(void* appId) {
    for (auto& m : state().modules)
        if (m.get() == appId) return m.get();
    return nullptr;
}
}  // namespace

bool KvRxDynamicLinker::unlockApplication(void* appId) {
    record(L"unlockApplication");
    LoadedModule* m = moduleOfAppId(appId);
    if (!m) return false;
    m->locked = false;
    return true;
}

bool KvRxDynamicLinker::registerAppMultiDocAware(void* appId) {
    record(L"registerAppMultiDocAware");
    LoadedModule* m = moduleOfAppId(appId);
    if (!m) return false;
    m->mdiAware = true;
    return true;
}

bool KvRxDynamicLinker::isApplicationLocked(void* appId) const {
    LoadedModule* m = moduleOfAppId(appId);
    return m && m->locked;
}

bool KvRxDynamicLinker::isAppMultiDocAware(void* appId) const {
    LoadedModule* m = moduleOfAppId(appId);
    return m && m->mdiAware;
}

void* KvRxDynamicLinker::getSymbolAddress(const KvString& serviceName, const char* symbol) const {
    if (!symbol) return nullptr;
    std::lock_guard guard(m_impl->lock);
    auto it = m_impl->symbols.find(serviceName);
    if (it != m_impl->symbols.end()) {
        auto s = it->second.find(symbol);
        if (s != it->second.end()) return s->second;
    }
    // An export of the module that registered the service (not of a library it uses): by its
    // name in the module's symbol table (a C name, or a C++ name mangled), or by a C++
    // function's signature, which must match the export's parameters exactly.
    auto owner = m_impl->serviceOwners.find(serviceName);
    if (owner == m_impl->serviceOwners.end()) return nullptr;
    void* handle = owner->second;
    if (void* address = platform::findOwnSymbol(handle, symbol)) return address;
    if (!std::strchr(symbol, '(')) return nullptr;
    auto cached = m_impl->signatures.find(handle);
    if (cached == m_impl->signatures.end()) cached = m_impl->signatures.emplace(handle, readSignatures(handle)).first;
    auto signature = cached->second.find(symbol);
    return signature == cached->second.end() ? nullptr : platform::findOwnSymbol(handle, signature->second.c_str());
}

void draxel_host::noteServiceRegistered(const KvString& serviceName) {
    KvRxDynamicLinker::Impl& impl = kvrxDynamicLinker()->impl();
    std::lock_guard guard(impl.lock);
    if (impl.initialising) impl.serviceOwners.emplace(serviceName, impl.initialising);
}

void KvRxDynamicLinker::registerSymbol(const KvString& serviceName, const char* symbol, void* address) {
    std::lock_guard guard(m_impl->lock);
    m_impl->symbols[serviceName][symbol] = address;
}

void KvRxDynamicLinker::removeSymbols(const KvString& serviceName) {
    std::lock_guard guard(m_impl->lock);
    m_impl->symbols.erase(serviceName);
}

bool kvrxLoadModule(const wchar_t* fileName, bool printIt, bool asCmd) {
    return kvrxDynamicLinker()->loadModule(fileName, printIt, asCmd);
}

bool kvrxUnloadModule(const wchar_t* fileName, bool printIt) {
    return kvrxDynamicLinker()->unloadModule(fileName, printIt);
}

// Host shutdown, in an order that keeps each module's code mapped while anything of it may
// still run:
// 1. quit goes to every real module, newest first;
// 2. the drawings close, so objects of the modules' classes are deleted by their own code;
// 3. the host lets go of each module once, oldest first: a module loaded by another one comes
//    after it, so the loader unloads first and lets go of its siblings itself, while they are
//    still loaded;
// 4. whatever is still loaded (loaded twice, or kept by a module that did not let go) unloads,
//    newest first.
// A real module's tasks still posted are dropped before its code goes (unloadRealModule).
void draxelShutdownModules(const std::function<void()>& closeDrawings) {
    State& s = state();
    g_shuttingDown = true;
    auto namesOldestFirst = [&] {
        std::vector<KvString> names;
        for (auto& m : s.modules) names.push_back(m->fileName);
        return names;
    };
    const std::vector<KvString> loaded = namesOldestFirst();
    for (auto it = loaded.rbegin(); it != loaded.rend(); ++it) {
        LoadedModule* m = findModule(*it);
        if (!m || m->builtIn) continue;
        record(L"quitApp " + m->fileName);
        m->entry(kQuitMsg, m);
    }
    closeDrawings();
    for (const KvString& name : namesOldestFirst())
        if (findModule(name)) kvrxDynamicLinker()->unloadModule(name, false);
    while (!s.modules.empty()) {
        LoadedModule* m = s.modules.back().get();
        m->refs = 1;
        kvrxDynamicLinker()->unloadModule(m->fileName, false);
    }
    g_shuttingDown = false;
}

void* kvrxGetResourceHandle() { return state().resourceHandle; }
void kvrxSetResourceHandle(void* handle) { state().resourceHandle = handle; }

int kvrxLoadString(unsigned id, wchar_t* buffer, int size) {
    using LoadFn = int (*)(unsigned, wchar_t*, int);
    void* handle = state().resourceHandle;
    auto fn = handle ? reinterpret_cast<LoadFn>(platform::findSymbol(handle, "kvresLoadString")) : nullptr;
    if (!fn) {
        if (buffer && size > 0) buffer[0] = 0;
        return 0;
    }
    return fn(id, buffer, size);
}

KvString KvUt::GetSystemErrorMessage() { return widen(platform::lastLibraryError()); }
