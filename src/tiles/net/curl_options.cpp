#include "tiles/net/curl_options.h"

#include <string.h>

#include <string>

#include "tiles/core/tile_settings.h"
#include "util/text/utf8.h"

namespace {

constexpr long kProxyAuthMethods = CURLAUTH_BASIC | CURLAUTH_DIGEST | CURLAUTH_NTLM;  // 11

std::string proxyHostText(const KvString& host) {
    std::string text = toUtf8(host);
    // An IPv6 literal needs its brackets, or the library reads its colons as a port.
    if (text.find(':') != std::string::npos && text.front() != '[') text = "[" + text + "]";
    return text;
}

}  // namespace

bool applyTransferSafety(CURL* curl) {
    if (!curl) return false;
    bool ok = curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_PROXY_SSL_VERIFYPEER, 1L) == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_PROXY_SSL_VERIFYHOST, 2L) == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
              // Whoever decided about the proxy decided for this server; the library's own
              // reading of no_proxy must not second-guess it.
              curl_easy_setopt(curl, CURLOPT_NOPROXY, "") == CURLE_OK;
    const KvString caBundle = tiles_settings::caBundlePath();
    if (ok && !caBundle.empty()) {
        const std::string path = toUtf8(caBundle);
        ok = curl_easy_setopt(curl, CURLOPT_CAINFO, path.c_str()) == CURLE_OK &&
             curl_easy_setopt(curl, CURLOPT_PROXY_CAINFO, path.c_str()) == CURLE_OK;
    }
    return ok;
}

void applyProxy(CURL* curl, const ProxyAddress& proxy) {
    const std::string host = proxyHostText(proxy.host);
    // A SOCKS proxy resolves the server's name itself, as the system meant it to.
    const long type = proxy.kind == ProxyKind::kSocks5 ? CURLPROXY_SOCKS5_HOSTNAME : CURLPROXY_HTTP;
    curl_easy_setopt(curl, CURLOPT_PROXY, host.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXYPORT, static_cast<long>(proxy.port));
    curl_easy_setopt(curl, CURLOPT_PROXYTYPE, type);
    curl_easy_setopt(curl, CURLOPT_PROXYAUTH, kProxyAuthMethods);
}

void applyProxyCredentials(CURL* curl, const ProxyCredentials& credentials) {
    std::string user = toUtf8(credentials.user);
    std::string password = toUtf8(credentials.password);
    curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, user.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, password.c_str());
    explicit_bzero(password.data(), password.size());
}

void applyDirect(CURL* curl) { curl_easy_setopt(curl, CURLOPT_PROXY, ""); }
