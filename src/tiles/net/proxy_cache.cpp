/*
 * Remembers proxies per server and credentials per proxy in two maps, each behind its own mutex,
 * and fetches credentials from outside when asked. A lookup cuts the URL down to its server
 * prefix, finds the proxy, then uses that proxy as the key for its credentials. The free functions
 * at the end reach the host's store or the user and never touch the maps, so a caller that wants
 * their result remembered must pass it to setCredentials.
 */
#include "tiles/net/proxy_cache.h"

#include <string.h>

#include <atomic>

#include "draxel/host_app.h"
#include "draxel/rx.h"
#include "platform/credentials_prompt.h"
#include "util/module/module_strings.h"

namespace {

std::atomic<KvGeoProxyCache*> g_cache{nullptr};

// Buffer sizes of the host store and of the prompt, in wide characters.
constexpr int kUserChars = 514;
constexpr int kPasswordChars = 257;

constexpr unsigned kCaptionString = 2599;  // "Authentication Required"
constexpr unsigned kMessageString = 2600;  // "The server %s:%d requires a username and password."

using GetProxyCredentialsFn = bool (*)(const wchar_t* host, int port, wchar_t* user, int userSize,
                                       wchar_t* password, int passwordSize);
using SetProxyCredentialsFn = bool (*)(const wchar_t* host, int port, const wchar_t* user,
                                       const wchar_t* password);

// Null when the registry, the linker entry or the symbol is missing, which callers treat as having
// no store. The kind is checked before the cast because the registry hands back a generic object.
void* hostStoreSymbol(const char* name) {
    KvRxDictionary* sys = kvrxSysRegistry();
    if (!sys) return nullptr;
    KvRxObject* entry = sys->at(L"DynamicLinker");
    if (!entry || !entry->isKindOf(KvRxDynamicLinker::desc())) return nullptr;
    return static_cast<KvRxDynamicLinker*>(entry)->getSymbolAddress(L"QUILLON", name);
}

// Secrets do not linger in buffers once copied out.
template <size_t N>
void wipe(wchar_t (&buffer)[N]) {
    // Taking the array by reference keeps its length, so sizeof covers the whole buffer in bytes;
    // explicit_bzero is not optimised away as a plain memset before scope end could be.
    explicit_bzero(buffer, sizeof buffer);
}

// The message's "%s" and "%d" in their order, without handing outside text to printf.
KvString formatServerMessage(const KvString& pattern, const KvString& host, int port) {
    KvString out = pattern;
    size_t at = out.find(L"%s");
    if (at != KvString::npos) out.replace(at, 2, host);
    at = out.find(L"%d", at == KvString::npos ? 0 : at + host.size());
    if (at != KvString::npos) out.replace(at, 2, std::to_wstring(port));
    return out;
}

}  // namespace

void KvGeoProxyCache::create() {
    if (!g_cache.load()) g_cache.store(new KvGeoProxyCache);
}

// The pointer becomes null before the object is deleted, so a later get() yields null and a second
// destroy() does nothing. A pointer fetched earlier is not protected.
void KvGeoProxyCache::destroy() { delete g_cache.exchange(nullptr); }

KvGeoProxyCache* KvGeoProxyCache::get() { return g_cache.load(); }

bool KvGeoProxyCache::findProxyForUrl(const KvString& url, ProxyAddress& out) {
    std::lock_guard<std::mutex> guard(m_urlLock);
    auto it = m_urls.find(urlPrefix(url));
    if (it == m_urls.end()) return false;
    // Copied while the lock is held, so the caller's value survives a later overwrite of the
    // entry. On a miss, out stays as it was.
    out = it->second;
    return true;
}

void KvGeoProxyCache::setProxyForUrl(const KvString& url, const ProxyAddress& proxy) {
    std::lock_guard<std::mutex> guard(m_urlLock);
    m_urls[urlPrefix(url)] = proxy;
}

// A miss leaves out untouched; the transfer pool relies on this, passing empty credentials and
// ignoring the result.
bool KvGeoProxyCache::findCredentials(const ProxyAddress& proxy, ProxyCredentials& out) {
    std::lock_guard<std::mutex> guard(m_credentialLock);
    auto it = m_credentials.find(proxy);
    if (it == m_credentials.end()) return false;
    out = it->second;
    return true;
}

void KvGeoProxyCache::setCredentials(const ProxyAddress& proxy, const ProxyCredentials& credentials) {
    std::lock_guard<std::mutex> guard(m_credentialLock);
    m_credentials[proxy] = credentials;
}

bool KvGeoProxyCache::isKnownProxy(const ProxyAddress& proxy) {
    {
        // This guard ends with its block, before the URL lock is taken, so the two locks never
        // nest.
        std::lock_guard<std::mutex> guard(m_credentialLock);
        if (m_credentials.count(proxy)) return true;
    }
    std::lock_guard<std::mutex> guard(m_urlLock);
    for (const auto& [prefix, known] : m_urls)
        if (known.port == proxy.port && known.host == proxy.host) return true;
    return false;
}

KvString KvGeoProxyCache::urlPrefix(const KvString& url) {
    size_t start = url.find(L"://");
    start = start == KvString::npos ? 0 : start + 3;
    size_t end = url.find_first_of(L"/?#", start);
    return end == KvString::npos ? url : url.substr(0, end);
}

bool getProxyCredentialsFromHost(const ProxyAddress& proxy, ProxyCredentials& out) {
    auto get = reinterpret_cast<GetProxyCredentialsFn>(hostStoreSymbol("KvQuillonGetProxyCredentials"));
    if (!get) return false;
    wchar_t user[kUserChars] = {};
    wchar_t password[kPasswordChars] = {};
    const bool found = get(proxy.host.c_str(), proxy.port, user, kUserChars, password, kPasswordChars);
    if (found) {
        // The store promises terminated strings; do not trust it past the buffers' ends.
        user[kUserChars - 1] = L'\0';
        password[kPasswordChars - 1] = L'\0';
        // The strings must be copied out before the buffers are wiped below; the wipe runs whether
        // or not anything was found.
        out.user = user;
        out.password = password;
    }
    wipe(user);
    wipe(password);
    return found;
}

// False covers both an unreachable store and one that reports failure.
bool storeProxyCredentialsInHost(const ProxyAddress& proxy, const ProxyCredentials& credentials) {
    auto set = reinterpret_cast<SetProxyCredentialsFn>(hostStoreSymbol("KvQuillonSetProxyCredentials"));
    if (!set) return false;
    return set(proxy.host.c_str(), proxy.port, credentials.user.c_str(), credentials.password.c_str());
}

bool promptForProxyCredentials(const ProxyAddress& proxy, ProxyCredentials& out) {
    platform::CredUiInfo info;
    info.parent = kdsw_drxlMainWnd();
    info.caption = loadResourceString(kCaptionString);
    info.message = formatServerMessage(loadResourceString(kMessageString), proxy.host, proxy.port);
    info.banner = nullptr;

    wchar_t user[kUserChars] = {};
    wchar_t password[kPasswordChars] = {};
    // The prompt needs somewhere to put this, but it is not read: the flags ask for no
    // persistence, and saving takes a separate call to storeProxyCredentialsInHost.
    int save = 0;
    const unsigned long flags = platform::CREDUI_FLAGS_GENERIC_CREDENTIALS | platform::CREDUI_FLAGS_ALWAYS_SHOW_UI |
                                platform::CREDUI_FLAGS_DO_NOT_PERSIST;
    const unsigned long status = platform::promptForCredentials(&info, proxy.host.c_str(), nullptr, 0, user,
                                                                kUserChars, password, kPasswordChars, &save, flags);
    if (status == platform::kCredNoError) {
        out.user = user;
        out.password = password;
    }
    wipe(user);
    wipe(password);
    return status == platform::kCredNoError;
}
