#pragma once
// Which proxy worked for which server and which credentials worked for which proxy, for the
// life of the module; plus the system's proxy query, the host's proxy-credential store and the
// credential prompt. The main thread fills the cache (HTTP requests, provider probes); the tile
// workers only read it and never prompt.

#include <map>
#include <mutex>

#include "draxel/kv_core.h"

// The kind of proxy the system named. A SOCKS proxy is spoken to as SOCKS: handing it HTTP
// would fail on every request.
enum class ProxyKind : int { kHttp = 0, kSocks5 = 1 };

struct ProxyAddress {
    KvString host;
    int port = 0;
    ProxyKind kind = ProxyKind::kHttp;

    bool operator<(const ProxyAddress& other) const {
        if (host != other.host) return host < other.host;
        if (port != other.port) return port < other.port;
        return kind < other.kind;
    }
    bool operator==(const ProxyAddress& other) const {
        return host == other.host && port == other.port && kind == other.kind;
    }
};

struct ProxyCredentials {
    KvString user;
    KvString password;
};

class KvGeoProxyCache {
public:
    // The process-wide cache: made at module init, deleted at unload (no worker runs then).
    static void create();
    static void destroy();
    // The instance, or null outside init..unload.
    static KvGeoProxyCache* get();

    bool findProxyForUrl(const KvString& url, ProxyAddress& out);
    void setProxyForUrl(const KvString& url, const ProxyAddress& proxy);
    bool findCredentials(const ProxyAddress& proxy, ProxyCredentials& out);
    void setCredentials(const ProxyAddress& proxy, const ProxyCredentials& credentials);
    // Credentials are stored for it, or some server is known to go through it.
    bool isKnownProxy(const ProxyAddress& proxy);

    // Scheme, "://" and authority: each server has its own entry.
    static KvString urlPrefix(const KvString& url);

private:
    KvGeoProxyCache() = default;

    std::map<KvString, ProxyAddress> m_urls;
    std::map<ProxyAddress, ProxyCredentials> m_credentials;
    // Never held together.
    std::mutex m_urlLock;
    std::mutex m_credentialLock;
};

// The system's proxies for the URL, in its order, without direct and unusable entries.
KvArray<ProxyAddress> getSystemProxies(const KvString& url);

// The host's proxy-credential store, reached through the dynamic linker.
bool getProxyCredentialsFromHost(const ProxyAddress& proxy, ProxyCredentials& out);
bool storeProxyCredentialsInHost(const ProxyAddress& proxy, const ProxyCredentials& credentials);

// Asks the user (modal, main thread only); false when cancelled, with out untouched.
bool promptForProxyCredentials(const ProxyAddress& proxy, ProxyCredentials& out);
