#pragma once
// One blocking HTTP or HTTPS exchange on the caller's thread (the main thread: it may show the
// proxy credential prompt). The body is collected in a memory stream; the way out goes through
// the system's proxy, with the host's stored credentials, the cached ones or the user's.
//
// Every request is limited to http and https (redirects included), verifies TLS peers and host
// names against the configured authorities, and gives up when connecting or a stalled transfer
// takes longer than the NetworkTimeout setting, so a silent server cannot freeze the host. A
// server that trickles a byte now and then passes the stall limit: callers on the main thread
// give the whole request a deadline as well (setTimeout), and a body cap (setMaxBodyBytes).

#include <curl/curl.h>

#include <cstddef>

#include "draxel/kv_core.h"
#include "tiles/core/memory_stream.h"
#include "tiles/net/proxy_cache.h"

enum KvGeoHTTPMethod : int32_t { kHttpGet = 0, kHttpPost = 1, kHttpPut = 3 };

enum KvGeoHTTPRequestState : int32_t {
    kRequestNotReady = 0,  // construction failed; every operation is refused
    kRequestReady = 1,
    kRequestDone = 2,    // the transfer succeeded, whatever the HTTP status
    kRequestFailed = 3,  // the transfer failed, or the credential prompt was cancelled
};

class KvGeoHTTPRequest {
public:
    KvGeoHTTPRequest();
    virtual ~KvGeoHTTPRequest();
    KvGeoHTTPRequest(const KvGeoHTTPRequest&) = delete;
    KvGeoHTTPRequest& operator=(const KvGeoHTTPRequest&) = delete;

    bool setUrl(const KvString& url);
    bool setMethod(KvGeoHTTPMethod method);
    bool setHeaders(const KvArray<KvString>& headers);
    void setProxy(const ProxyAddress& proxy);
    void setProxyCredentials(const ProxyCredentials& credentials);
    // Each transfer of the request ends after this long, whatever the server still sends.
    bool setTimeout(uint32_t milliseconds);
    // A body larger than this fails the transfer (announced or not); 0: no cap.
    bool setMaxBodyBytes(size_t bytes);
    // https alone, redirects included.
    bool setHttpsOnly();
    // Once, in kRequestReady; true when the transfer succeeded.
    bool perform();

    KvGeoHTTPRequestState state() const { return m_state; }
    KvGeoHTTPMethod method() const { return m_method; }
    long responseCode();
    KvGeoMemoryStream* responseBody() { return m_body; }
    KvString statusText();
    // The done request's answer came over https (after any redirects).
    bool answeredOverHttps();
    // The library's error text of the last failed transfer (diagnostics; holds no secrets).
    const char* errorText() const { return m_errorBuffer ? m_errorBuffer : ""; }

    static size_t writeCallback(char* bytes, size_t size, size_t count, void* stream);

private:
    static size_t writeCapped(char* bytes, size_t size, size_t count, void* request);
    CURLcode transfer();
    long tunnelAnswer();
    void succeed(bool haveProxy, const ProxyAddress& proxy);

    KvGeoHTTPMethod m_method = kHttpGet;
    KvString m_url;
    KvGeoHTTPRequestState m_state = kRequestNotReady;
    CURL* m_curl = nullptr;
    KvGeoMemoryStream* m_body = nullptr;
    char* m_errorBuffer = nullptr;
    curl_slist* m_headers = nullptr;
    size_t m_maxBodyBytes = 0;
};
