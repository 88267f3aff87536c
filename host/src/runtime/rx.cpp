// Run-time objects and classes, dictionaries, the system registry and services.

#include <cstdio>
#include <cstdlib>
#include <set>

#include "runtime_state.h"

using namespace draxel_host;

KvRxObject::~KvRxObject() = default;

KvRxClass* KvRxObject::desc() {
    static KvRxClass cls(L"KvRxObject", nullptr, 0, 0, 0, nullptr, L"", L"");
    return &cls;
}
KvRxClass* KvRxObject::isA() const { return desc(); }

// Asks isA for the run-time class, so an object counts as its own class and as any ancestor
// reached through the parent links.
bool KvRxObject::isKindOf(const KvRxClass* cls) const {
    const KvRxClass* mine = isA();
    return mine && mine->isDerivedFrom(cls);
}

// Without a parent the parent name stays empty; newKvRxClass fills it in afterwards when a parent
// was named but is not registered yet.
KvRxClass::KvRxClass(const KvString& name, KvRxClass* parent, int dwgVersion, int maintVersion, int proxyFlags,
                     KvRxPseudoConstructor ctor, const KvString& dxfName, const KvString& appName)
    : m_name(name), m_parentName(parent ? parent->name() : KvString()), m_parent(parent), m_dwgVersion(dwgVersion),
      m_maintVersion(maintVersion), m_proxyFlags(proxyFlags), m_ctor(ctor), m_dxfName(dxfName), m_appName(appName) {}

// Climbs the parent links from this class itself, so a class is derived from itself. A null
// argument answers false, and a parent not linked yet ends the climb early.
bool KvRxClass::isDerivedFrom(const KvRxClass* other) const {
    for (const KvRxClass* c = this; c; c = c->m_parent)
        if (c == other) return true;
    return false;
}

KvRxObject* KvRxDictionary::at(const KvString& key) const {
    auto it = m_entries.find(key);
    return it == m_entries.end() ? nullptr : it->second;
}

// A new key starts as a null slot, so null comes back for it; otherwise the object replaced is
// handed back, not deleted.
KvRxObject* KvRxDictionary::atPut(const KvString& key, KvRxObject* obj) {
    KvRxObject*& slot = m_entries[key];
    KvRxObject* previous = slot;
    slot = obj;
    return previous;
}

// Takes out the entry alone: the object lives on and is handed to the caller, or null for an
// unknown key.
KvRxObject* KvRxDictionary::remove(const KvString& key) {
    auto it = m_entries.find(key);
    if (it == m_entries.end()) return nullptr;
    KvRxObject* obj = it->second;
    m_entries.erase(it);
    return obj;
}

KvRxDictionary* kvrxSysRegistry() { return &state().sysRegistry; }

namespace {

// Remembers the classes the host defines itself, so that resetFrameworkObjects does not delete
// them: they are not made with new, as those of newKvRxClass are.
std::set<KvRxClass*>& builtInClasses() {
    static std::set<KvRxClass*> set;
    return set;
}

// The built-in classes every fresh host knows, so modules can name them as parents.
void registerBuiltInClasses(const std::vector<KvRxClass*>& hostClasses) {
    KvRxDictionary* classes = ownedRegistryEntry<KvRxDictionary>(L"ClassDictionary");
    for (KvRxClass* cls : hostClasses) {
        builtInClasses().insert(cls);
        classes->atPut(cls->name(), cls);
    }
}

}  // namespace

KvRxDictionary* kvrxServiceDictionary() { return ownedRegistryEntry<KvRxDictionary>(L"ServiceDictionary"); }
KvRxDictionary* kvrxClassDictionary() { return ownedRegistryEntry<KvRxDictionary>(L"ClassDictionary"); }

// The order matters: services and module classes are deleted while the dictionaries that list them
// still exist, then the registry lets go of its plain pointers, then the owned dictionaries go.
// Registering the host classes last makes a new class dictionary.
void draxel_host::resetFrameworkObjects(const std::vector<KvRxClass*>& hostClasses) {
    State& s = state();
    // Classes made by modules and services are deleted with the dictionaries' teardown.
    if (auto* services = dynamic_cast<KvRxDictionary*>(s.sysRegistry.at(L"ServiceDictionary"))) {
        for (auto& [name, obj] : services->entries()) delete obj;
    }
    if (auto* classes = dynamic_cast<KvRxDictionary*>(s.sysRegistry.at(L"ClassDictionary"))) {
        for (auto& [name, obj] : classes->entries())
            if (!builtInClasses().count(static_cast<KvRxClass*>(obj))) delete obj;
    }
    s.sysRegistry = KvRxDictionary();
    s.owned.clear();
    registerBuiltInClasses(hostClasses);
}

// Asking again for a known name gives the same class if the parent name agrees, and the other
// arguments are ignored. For example, A under B made twice is one object, while A under C
// afterwards aborts.
KvRxClass* newKvRxClass(const wchar_t* name, const wchar_t* parentName, int dwgVersion, int maintVersion,
                        int proxyFlags, KvRxPseudoConstructor ctor, const wchar_t* dxfName, const wchar_t* appName) {
    KvRxDictionary* classes = kvrxClassDictionary();
    KvString parent_(parentName ? parentName : L"");
    if (KvRxObject* existing = classes->at(name)) {
        auto* cls = static_cast<KvRxClass*>(existing);
        if (cls->parentName() != parent_) kvrx_abort(L"Class mismatch");
        return cls;
    }
    // A parent that is not registered yet gives null here; its name is kept so the link can be
    // made later.
    auto* parent = parentName ? static_cast<KvRxClass*>(classes->at(parentName)) : nullptr;
    auto* cls = new KvRxClass(name, parent, dwgVersion, maintVersion, proxyFlags, ctor, dxfName ? dxfName : L"",
                              appName ? appName : L"");
    cls->m_parentName = parent_;  // linked by kvrxBuildClassHierarchy when the parent comes later
    classes->atPut(name, cls);
    record(L"newKvRxClass " + KvString(name));
    return cls;
}

void deleteKvRxClass(KvRxClass* cls) {
    if (!cls) return;
    KvRxDictionary* classes = kvrxClassDictionary();
    // The entry is removed only if it is this very object, so another class registered under the
    // same name stays.
    if (classes->at(cls->name()) == cls) classes->remove(cls->name());
    // Children that named it as parent lose the link.
    for (auto& [n, obj] : classes->entries()) {
        auto* c = static_cast<KvRxClass*>(obj);
        if (c->myParent() == cls) c->setParent(nullptr);
    }
    // The name is read before the delete below destroys it.
    record(L"deleteKvRxClass " + cls->name());
    delete cls;
}

// Can run repeatedly: it touches only classes that name a parent but have no link. If the parent
// is still unknown, the lookup gives null and the class waits for a later run.
void kvrxBuildClassHierarchy() {
    KvRxDictionary* classes = kvrxClassDictionary();
    for (auto& [n, obj] : classes->entries()) {
        auto* c = static_cast<KvRxClass*>(obj);
        if (!c->myParent() && !c->parentName().empty())
            c->setParent(static_cast<KvRxClass*>(classes->at(c->parentName())));
    }
    record(L"kvrxBuildClassHierarchy");
}

void kvrx_abort(const wchar_t* message) {
    std::fprintf(stderr, "kvrx_abort: %ls\n", message);
    // Flushed here because abort ends the process without a regular exit.
    std::fflush(stderr);
    std::abort();
}

// Registering a name twice returns the first service, without a second note or event. A new
// service is in the dictionary before noteServiceRegistered hears of it, and resetFrameworkObjects
// deletes it.
KvRxService* kvrxRegisterService(const wchar_t* serviceName) {
    KvRxDictionary* services = kvrxServiceDictionary();
    if (KvRxObject* existing = services->at(serviceName)) return static_cast<KvRxService*>(existing);
    auto* service = new KvRxService(serviceName);
    services->atPut(serviceName, service);
    noteServiceRegistered(serviceName);
    record(L"registerService " + KvString(serviceName));
    return service;
}

bool kvrxServiceIsRegistered(const wchar_t* serviceName) { return kvrxServiceDictionary()->has(serviceName); }

bool kvedIsInBackgroundMode() { return state().background; }

// Does not wait for anyone: the box is noted, its caption goes to the events, and the answer is 1
// whatever the icon.
int kvedMessageBox(const KvString& text, const KvString& caption, int icon) {
    state().messageBoxes.push_back({text, caption, icon});
    record(L"messageBox " + caption);
    return 1;
}
