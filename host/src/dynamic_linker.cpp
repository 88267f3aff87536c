// The dynamic linker: loading and unloading modules (real shared objects and the host's
// built-in sibling modules), the symbols modules publish, and the host's string loader.

#include <algorithm>
#include <mutex>

#include "host_state.h"
#include "platform/dynlib.h"

using namespace draxel_host;

struct KvRxDynamicLinker::Impl {
    // Download threads look symbols up while a sibling module may be loaded on the main thread.
    mutable std::mutex lock;
    std::map<KvString, std::map<std::string, void*>> symbols;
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

LoadedModule* findModule(const KvString& fileName) {
    KvString key = lower(fileName);
    for (auto& m : state().modules)
        if (lower(m->fileName) == key) return m.get();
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
    int rc = raw->entry(kInitAppMsg, raw);
    if (rc != kRetOK) {
        record(L"initFailed " + fileName);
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

// Set while the host shuts down (draxelShutdownModules).
bool g_shuttingDown = false;

void unloadRealModule(LoadedModule* m) {
    record(L"unloadApp " + m->fileName);
    m->entry(kUnloadAppMsg, m);
    // What a task still posted holds may be the module's: it goes while the code is there.
    if (g_shuttingDown) dropPostedTasksAtShutdown();
    if (m->moduleMain) m->moduleMain(m->handle, 0, nullptr);
    platform::freeLibrary(m->handle);
}

}  // namespace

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
    std::lock_guard guard(m_impl->lock);
    auto it = m_impl->symbols.find(serviceName);
    if (it == m_impl->symbols.end()) return nullptr;
    auto s = it->second.find(symbol);
    return s == it->second.end() ? nullptr : s->second;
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
void draxelShutdownModules() {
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
    while (!s.documents.empty()) draxel_testing::closeDocument(s.documents.back().get());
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
