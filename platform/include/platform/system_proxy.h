#pragma once
// The operating system's proxy settings for a URL.

#include <string>
#include <vector>

namespace platform {

enum class ProxyEntryType { kNoProxy, kDefault, kSocks5, kHttp, kHttpCaching, kFtpCaching };

struct SystemProxyEntry {
    ProxyEntryType type;
    std::wstring host;
    int port;
};

// The system's answer for the URL, in its order and unfiltered (no-proxy entries included).
std::vector<SystemProxyEntry> systemProxiesForUrl(const std::wstring& url);

}  // namespace platform
