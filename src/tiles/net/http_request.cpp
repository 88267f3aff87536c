/*
 * Runs one blocking HTTP request on a libcurl handle and collects the answer in a memory stream.
 * The constructor sets up the handle and reaches kRequestReady only if everything took; URL,
 * method, headers and limits are set next, then perform is called. It picks the proxy, retries
 * while the proxy's tunnel asks for credentials, and ends in kRequestDone or kRequestFailed, so a
 * second call answers false. The status code can be read only after kRequestDone.
 */
#include "tiles/net/http_request.h"

#include <new>
#include <string>

#include "platform/letter_case.h"
#include "tiles/net/curl_options.h"
#include "tiles/core/tile_settings.h"
#include "util/text/utf8.h"

namespace {

constexpr size_t kErrorBufferSize = 256;
// The library may write up to CURL_ERROR_SIZE bytes into the buffer it is given.
static_assert(kErrorBufferSize >= CURL_ERROR_SIZE);
constexpr long kMaxRedirects = 10;

// Requests carry no upload body; without a reader the library would read standard input.
size_t readNothing(char*, size_t, size_t, void*) { return 0; }

}  // namespace

// An early return leaves m_state short of kRequestReady, which makes perform refuse; the
// destructor frees whatever was created.
KvGeoHTTPRequest::KvGeoHTTPRequest() {
    m_curl = curl_easy_init();
    if (!m_curl) return;
    m_body = new (std::nothrow) KvGeoMemoryStream();
    m_errorBuffer = new (std::nothrow) char[kErrorBufferSize]();
    if (!m_body || !m_body->getData() || !m_errorBuffer) return;

    const uint32_t timeoutMs = tiles_settings::networkTimeoutMs();
    // The stall limit takes whole seconds, so it is rounded up: 1500 ms gives 2. The setting is at
    // least 1000 ms, so the result is never 0, which would switch the stall check off.
    const long stallSeconds = static_cast<long>((timeoutMs + 999) / 1000);

    const bool ok = applyTransferSafety(m_curl) &&
                    curl_easy_setopt(m_curl, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
                    curl_easy_setopt(m_curl, CURLOPT_MAXREDIRS, kMaxRedirects) == CURLE_OK &&
                    curl_easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeoutMs)) == CURLE_OK &&
                    curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
                    curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_TIME, stallSeconds) == CURLE_OK &&
                    curl_easy_setopt(m_curl, CURLOPT_READFUNCTION, &readNothing) == CURLE_OK &&
                    curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &KvGeoHTTPRequest::writeCapped) == CURLE_OK &&
                    curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, this) == CURLE_OK &&
                    curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, m_errorBuffer) == CURLE_OK;
    if (ok) m_state = kRequestReady;
}

KvGeoHTTPRequest::~KvGeoHTTPRequest() {
    // The handle goes first, since it still refers to the header list and the error buffer.
    if (m_curl) curl_easy_cleanup(m_curl);
    curl_slist_free_all(m_headers);
    delete[] m_errorBuffer;
    delete m_body;
}

bool KvGeoHTTPRequest::setUrl(const KvString& url) {
    if (m_state == kRequestNotReady) return false;
    // Kept because perform looks up the system's proxies by it and succeed files the proxy under
    // it.
    m_url = url;
    // The system's narrow code page is UTF-8 here.
    const std::string text = toUtf8(url);
    return curl_easy_setopt(m_curl, CURLOPT_URL, text.c_str()) == CURLE_OK;
}

bool KvGeoHTTPRequest::setMethod(KvGeoHTTPMethod method) {
    if (m_state == kRequestNotReady) return false;
    CURLcode rc;
    switch (method) {
        case kHttpGet:
            rc = curl_easy_setopt(m_curl, CURLOPT_HTTPGET, 1L);
            break;
        case kHttpPost:
            rc = curl_easy_setopt(m_curl, CURLOPT_POST, 1L);
            // Announces an empty body instead of leaving its length unknown; the PUT case does the
            // same.
            if (rc == CURLE_OK) rc = curl_easy_setopt(m_curl, CURLOPT_POSTFIELDSIZE, 0L);
            break;
        case kHttpPut:
            rc = curl_easy_setopt(m_curl, CURLOPT_UPLOAD, 1L);
            if (rc == CURLE_OK) rc = curl_easy_setopt(m_curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(0));
            break;
        default:
            return false;
    }
    if (rc != CURLE_OK) return false;
    m_method = method;
    return true;
}

// Headers add up over calls: a second call extends the first list. The library keeps only a
// pointer to the list, so m_headers must live as long as the handle uses it.
bool KvGeoHTTPRequest::setHeaders(const KvArray<KvString>& headers) {
    if (m_state == kRequestNotReady) return false;
    for (const KvString& header : headers) {
        curl_slist* grown = curl_slist_append(m_headers, toUtf8(header).c_str());
        if (!grown) return false;
        m_headers = grown;
    }
    return curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, m_headers) == CURLE_OK;
}

void KvGeoHTTPRequest::setProxy(const ProxyAddress& proxy) {
    if (m_curl) applyProxy(m_curl, proxy);
}

void KvGeoHTTPRequest::setProxyCredentials(const ProxyCredentials& credentials) {
    if (m_curl) applyProxyCredentials(m_curl, credentials);
}

// Limits one transfer from start to end, and 0 means no limit. perform may run several transfers,
// each with the full time, and the wait for the user's credentials is not counted.
bool KvGeoHTTPRequest::setTimeout(uint32_t milliseconds) {
    if (m_state == kRequestNotReady) return false;
    return curl_easy_setopt(m_curl, CURLOPT_TIMEOUT_MS, static_cast<long>(milliseconds)) == CURLE_OK;
}

// 0 lifts the cap, both for the library and in writeCapped.
bool KvGeoHTTPRequest::setMaxBodyBytes(size_t bytes) {
    if (m_state == kRequestNotReady) return false;
    m_maxBodyBytes = bytes;
    // The announced length is refused at once; a body without one is stopped by writeCapped.
    return curl_easy_setopt(m_curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(bytes)) == CURLE_OK;
}

// Narrows the http and https choice the constructor made, for redirects too.
bool KvGeoHTTPRequest::setHttpsOnly() {
    if (m_state == kRequestNotReady) return false;
    return curl_easy_setopt(m_curl, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
           curl_easy_setopt(m_curl, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK;
}

// The scheme is that of the last connection, so after redirects it tells how the final answer
// came.
bool KvGeoHTTPRequest::answeredOverHttps() {
    if (m_state != kRequestDone) return false;
    const char* scheme = nullptr;
    return curl_easy_getinfo(m_curl, CURLINFO_SCHEME, &scheme) == CURLE_OK && scheme &&
           platform::sameAsciiNoCase(scheme, "https");
}

CURLcode KvGeoHTTPRequest::transfer() {
    // Each attempt starts a fresh body, so a retried request never answers two glued together.
    m_body->reset();
    if (m_errorBuffer) m_errorBuffer[0] = '\0';
    return curl_easy_perform(m_curl);
}

// The proxy's answer to CONNECT, or 0 when no tunnel was asked for. A 407 here means that the
// proxy wants other credentials.
long KvGeoHTTPRequest::tunnelAnswer() {
    long code = 0;
    if (curl_easy_getinfo(m_curl, CURLINFO_HTTP_CONNECTCODE, &code) != CURLE_OK) return 0;
    return code;
}

void KvGeoHTTPRequest::succeed(bool haveProxy, const ProxyAddress& proxy) {
    m_state = kRequestDone;
    if (haveProxy)
        if (KvGeoProxyCache* cache = KvGeoProxyCache::get()) cache->setProxyForUrl(m_url, proxy);
}

// True means that the transfer completed, not that the server agreed: a 404 also answers true, and
// the caller must look at responseCode. Credentials are tried in order: the host's or else the
// cache's, the host's once more, then what the user types.
bool KvGeoHTTPRequest::perform() {
    if (m_state != kRequestReady) return false;

    const KvArray<ProxyAddress> proxies = getSystemProxies(m_url);
    const bool haveProxy = !proxies.empty();
    ProxyAddress proxy;
    ProxyCredentials credentials;
    bool fromHost = false;
    KvGeoProxyCache* cache = KvGeoProxyCache::get();

    if (haveProxy) {
        // Only the first proxy the system names is used; there is no fallback to the others.
        proxy = proxies.front();
        setProxy(proxy);
        // Empty when neither the host nor the cache knows any.
        fromHost = getProxyCredentialsFromHost(proxy, credentials);
        if (!fromHost && cache) cache->findCredentials(proxy, credentials);
        setProxyCredentials(credentials);
    } else {
        // The system said "direct".
        applyDirect(m_curl);
    }

    if (transfer() == CURLE_OK) {
        succeed(haveProxy, proxy);
        // Credentials found in the cache need no storing, so only the host's are written back.
        if (fromHost && cache) cache->setCredentials(proxy, credentials);
        return true;
    }
    // Only a 407 from the tunnel can be cured by credentials; any other failure is final.
    if (!haveProxy || tunnelAnswer() != 407) {
        m_state = kRequestFailed;
        return false;
    }
    if (fromHost) {
        // Stored credentials get a second chance before the user is asked.
        if (transfer() == CURLE_OK) {
            succeed(haveProxy, proxy);
            if (cache) cache->setCredentials(proxy, credentials);
            return true;
        }
        if (tunnelAnswer() != 407) {
            m_state = kRequestFailed;
            return false;
        }
    }
    // Has no limit on rounds: it ends on success, when the prompt gives no credentials, or on a
    // failure other than 407.
    for (;;) {
        ProxyCredentials typed;
        if (!promptForProxyCredentials(proxy, typed)) {
            m_state = kRequestFailed;
            return false;
        }
        setProxyCredentials(typed);
        // Each typed pair gets two tries, so the user is asked again only after two 407 answers.
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (transfer() == CURLE_OK) {
                succeed(haveProxy, proxy);
                // Typed credentials are kept only once they have worked.
                storeProxyCredentialsInHost(proxy, typed);
                if (cache) cache->setCredentials(proxy, typed);
                return true;
            }
            if (tunnelAnswer() != 407) {
                m_state = kRequestFailed;
                return false;
            }
        }
    }
}

long KvGeoHTTPRequest::responseCode() {
    if (m_state != kRequestDone) return 0;
    long code = 0;
    curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

// A request that is not done shows as "0 - Invalid"; a code outside the list, such as 204, gives
// an empty text.
KvString KvGeoHTTPRequest::statusText() {
    switch (responseCode()) {
        case 0: return L"0 - Invalid";
        case 100: return L"100 - Continue";
        case 200: return L"200 - OK";
        case 400: return L"400 - Bad Request";
        case 401: return L"401 - Unauthorized";
        case 403: return L"403 - Forbidden";
        case 404: return L"404 - Not found";
        case 407: return L"407 - Proxy Authentication Required";
        case 500: return L"500 - Internal server error";
        case 503: return L"503 - Service Unavailable";
        default: return L"";
    }
}

// Answering less than the piece's size makes the library abort the transfer, so each 0 here, a
// failed append included, ends it with an error. An empty piece also gives 0, but that equals its
// size and passes.
size_t KvGeoHTTPRequest::writeCallback(char* bytes, size_t size, size_t count, void* stream) {
    if (!bytes || !stream) return 0;
    const size_t total = size * count;
    // The stream counts in 32 bits; a larger piece is refused as a whole.
    if (total > UINT32_MAX) return 0;
    return static_cast<KvGeoMemoryStream*>(stream)->appendData(bytes, static_cast<unsigned>(total));
}

// data is the request itself, registered by the constructor, so the object must stay at its
// address while the handle is in use.
size_t KvGeoHTTPRequest::writeCapped(char* bytes, size_t size, size_t count, void* data) {
    auto* request = static_cast<KvGeoHTTPRequest*>(data);
    if (!request) return 0;
    const size_t total = size * count;
    // Past the cap the transfer fails: an endless answer must not take the memory it likes.
    if (request->m_maxBodyBytes) {
        const size_t held = request->m_body->getSize();
        // Compares with the room left, so no sum can overflow: with a cap of 100 and 90 held, a
        // piece of 20 exceeds 10 and is refused. The first test keeps the subtraction from
        // wrapping.
        if (held > request->m_maxBodyBytes || total > request->m_maxBodyBytes - held) return 0;
    }
    return writeCallback(bytes, size, count, request->m_body);
}
