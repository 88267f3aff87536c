// The host's built-in sibling modules, loaded by file name like real ones: the proxy
// credential store ("KvQuillon.pgx"), the block-editor module ("KvOstrel.pgx"), the
// geographic object enabler ("KvGeoLocationOE.kcm"), the scene modules and the view tools.

#include <cwchar>
#include <map>
#include <mutex>

#include "draxel/geo_map.h"
#include "application_internal.h"
#include "runtime_state.h"

using namespace draxel_host;

void draxelClearGeoEventReactor();
bool draxelLoadSceneUi();
void draxelUnloadSceneUi();
bool draxelLoadSceneOe();
void draxelUnloadSceneOe();
bool draxelLoadViewTools();
void draxelUnloadViewTools();
bool draxelLoadBlockEditor();
void draxelUnloadBlockEditor();

namespace {

// ---- proxy credential store: in memory, keyed by proxy host and port ----

struct Credentials {
    KvString user, password;
};

// Downloads ask the store from their worker threads while a sign-in on another stores.
struct CredentialStore {
    std::mutex lock;
    std::map<std::pair<KvString, int>, Credentials> entries;
};

CredentialStore& credentialStore() {
    static CredentialStore store;
    return store;
}

bool copyOut(const KvString& text, wchar_t* buffer, int size) {
    if (!buffer || size <= 0 || text.size() + 1 > static_cast<size_t>(size)) return false;
    std::wmemcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

bool quillonGetProxyCredentials(const wchar_t* host, int port, wchar_t* user, int userSize, wchar_t* password,
                                int passwordSize) {
    if (!host) return false;
    CredentialStore& store = credentialStore();
    std::lock_guard guard(store.lock);
    auto it = store.entries.find({host, port});
    if (it == store.entries.end()) return false;
    if (!copyOut(it->second.user, user, userSize) || !copyOut(it->second.password, password, passwordSize)) {
        if (user && userSize > 0) user[0] = 0;
        if (password && passwordSize > 0) password[0] = 0;
        return false;
    }
    return true;
}

bool quillonSetProxyCredentials(const wchar_t* host, int port, const wchar_t* user, const wchar_t* password) {
    if (!host || !user || !password) return false;
    {
        CredentialStore& store = credentialStore();
        std::lock_guard guard(store.lock);
        store.entries[{host, port}] = {user, password};
    }
    record(L"storeProxyCredentials " + KvString(host));
    return true;
}


bool loadQuillon() {
    kvrxRegisterService(L"QUILLON");
    KvRxDynamicLinker* linker = kvrxDynamicLinker();
    linker->registerSymbol(L"QUILLON", "KvQuillonGetProxyCredentials",
                           reinterpret_cast<void*>(&quillonGetProxyCredentials));
    linker->registerSymbol(L"QUILLON", "KvQuillonSetProxyCredentials",
                           reinterpret_cast<void*>(&quillonSetProxyCredentials));
    return true;
}

void unloadQuillon() {
    kvrxDynamicLinker()->removeSymbols(L"QUILLON");
    if (KvRxObject* s = kvrxServiceDictionary()->remove(L"QUILLON")) delete s;
}

void registerOeClasses();
void unregisterOeClasses();

bool loadOe() {
    // Its process flags are those of this load of it.
    KvGeoMapUtil::setHasRunCanUseMaps(false);
    registerOeClasses();
    return true;
}
void unloadOe() { unregisterOeClasses(); }

std::map<KvString, BuiltInModule> builtIns() {
    return {
        {L"kvquillon.pgx", {loadQuillon, unloadQuillon}},
        {L"kvostrel.pgx", {draxelLoadBlockEditor, draxelUnloadBlockEditor}},
        {L"kvgeolocationoe.kcm", {loadOe, unloadOe}},
        {L"kvsceneui.pgx", {draxelLoadSceneUi, draxelUnloadSceneUi}},
        {L"kvsceneoe.odm", {draxelLoadSceneOe, draxelUnloadSceneOe}},
        {L"kvvmtools.kcm", {draxelLoadViewTools, draxelUnloadViewTools}},
    };
}

// The object enabler's classes appear in the class dictionary while it is loaded.
void registerOeClasses() {
    KvRxDictionary* classes = kvrxClassDictionary();
    classes->atPut(KvDbGeoMap::desc()->name(), KvDbGeoMap::desc());
    classes->atPut(KvDbGeoMapDef::desc()->name(), KvDbGeoMapDef::desc());
}

void unregisterOeClasses() {
    KvRxDictionary* classes = kvrxClassDictionary();
    classes->remove(KvDbGeoMap::desc()->name());
    classes->remove(KvDbGeoMapDef::desc()->name());
    draxelClearGeoEventReactor();
}

}  // namespace

void draxel_host::installBuiltInModules() { setBuiltInModules(builtIns()); }

void draxelResetSiblings() {
    CredentialStore& store = credentialStore();
    std::lock_guard guard(store.lock);
    store.entries.clear();
}
