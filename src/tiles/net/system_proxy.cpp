// The system's proxies for a URL: only real proxies with a host name, in the system's order.

#include "platform/system_proxy.h"
#include "tiles/net/proxy_cache.h"

KvArray<ProxyAddress> getSystemProxies(const KvString& url) {
    KvArray<ProxyAddress> out;
    for (const platform::SystemProxyEntry& e : platform::systemProxiesForUrl(url)) {
        ProxyKind kind;
        switch (e.type) {
            case platform::ProxyEntryType::kSocks5:
                kind = ProxyKind::kSocks5;
                break;
            case platform::ProxyEntryType::kHttp:
            case platform::ProxyEntryType::kHttpCaching:
                kind = ProxyKind::kHttp;
                break;
            default:  // no proxy, the default marker, FTP caching
                continue;
        }
        if (e.host.empty()) continue;
        out.push_back({e.host, e.port, kind});
    }
    return out;
}
