#include "tiles/net/transfer_pool.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <thread>

#include "tiles/net/curl_options.h"
#include "tiles/net/proxy_cache.h"
#include "tiles/core/tile_settings.h"
#include "util/text/utf8.h"

namespace {

constexpr unsigned kStreamCapacity = 24576;
constexpr curl_off_t kMaxReceiveBytesPerSecond = 262144;
constexpr long kReceiveBufferBytes = 4096;

// Only a success or "no such tile" says something about the tile. Anything else (a server error,
// a rate limit, a refusal, a redirect the pool does not follow) is passing, and its body must not
// be taken, and cached, as the tile's content.
std::atomic<uint64_t> g_connectionsOpened{0};

// The connection, TLS session and name caches every pool's transfers share. The library asks
// for one lock per kind of data it keeps there.
class SharedTransferCaches {
public:
    SharedTransferCaches() {
        m_share = curl_share_init();
        if (!m_share) return;
        const bool ok = curl_share_setopt(m_share, CURLSHOPT_LOCKFUNC, &SharedTransferCaches::lock) == CURLSHE_OK &&
                        curl_share_setopt(m_share, CURLSHOPT_UNLOCKFUNC, &SharedTransferCaches::unlock) == CURLSHE_OK &&
                        curl_share_setopt(m_share, CURLSHOPT_USERDATA, this) == CURLSHE_OK &&
                        curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT) == CURLSHE_OK &&
                        curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) == CURLSHE_OK &&
                        curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) == CURLSHE_OK;
        if (!ok) {
            // Each pool then keeps caches of its own, as a pool without the share would.
            curl_share_cleanup(m_share);
            m_share = nullptr;
        }
    }
    CURLSH* share() const { return m_share; }
    // False while a transfer still uses it: it must then stay, locks and all.
    bool release() { return !m_share || curl_share_cleanup(m_share) == CURLSHE_OK; }

private:
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<SharedTransferCaches*>(self)->m_locks[index(data)].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<SharedTransferCaches*>(self)->m_locks[index(data)].unlock();
    }
    static size_t index(curl_lock_data data) {
        return data > CURL_LOCK_DATA_NONE && data < CURL_LOCK_DATA_LAST ? size_t(data) : 0;
    }

    CURLSH* m_share = nullptr;
    std::mutex m_locks[CURL_LOCK_DATA_LAST];
};

// Made with the first transfer; its connections are closed when the module goes (every pool
// has gone by then).
struct SharedTransferCachesHolder {
    SharedTransferCaches* caches = new SharedTransferCaches();
    ~SharedTransferCachesHolder() {
        if (caches->release()) delete caches;
    }
};

CURLSH* sharedTransferCaches() {
    static SharedTransferCachesHolder holder;
    return holder.caches->share();
}

void countConnections(CURL* handle) {
    long connects = 0;
    if (curl_easy_getinfo(handle, CURLINFO_NUM_CONNECTS, &connects) == CURLE_OK && connects > 0)
        g_connectionsOpened.fetch_add(uint64_t(connects), std::memory_order_relaxed);
}

bool isTileAnswer(long status) { return (status >= 200 && status <= 299) || status == 404; }

void complete(const KvGeoHTTPTransferRequest& request, KvGeoMemoryStream* stream) {
    if (request.completion) request.completion(stream);
}

// A kept-alive connection that the service closed while it lay in the cache fails the next
// request sent on it before any answer comes. That says nothing about the tile.
bool diedOnReusedConnection(CURL* handle, CURLcode result) {
    if (result != CURLE_SEND_ERROR && result != CURLE_RECV_ERROR && result != CURLE_GOT_NOTHING) return false;
    long connects = 1, headerBytes = 1;
    if (curl_easy_getinfo(handle, CURLINFO_NUM_CONNECTS, &connects) != CURLE_OK ||
        curl_easy_getinfo(handle, CURLINFO_HEADER_SIZE, &headerBytes) != CURLE_OK)
        return false;
    return connects == 0 && headerBytes == 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

KvGeoHTTPTransfer::KvGeoHTTPTransfer(uint32_t timeoutMs, uint32_t stallTimeoutMs) {
    m_curl = curl_easy_init();
    m_stream = new (std::nothrow) KvGeoMemoryStream(kStreamCapacity);
    if (!m_curl) return;
    if (!applyTransferSafety(m_curl)) {
        // Unusable: every request given to it fails instead of going out unchecked.
        curl_easy_cleanup(m_curl);
        m_curl = nullptr;
        return;
    }
    if (CURLSH* share = sharedTransferCaches()) curl_easy_setopt(m_curl, CURLOPT_SHARE, share);
    curl_easy_setopt(m_curl, CURLOPT_MAX_RECV_SPEED_LARGE, kMaxReceiveBytesPerSecond);
    // The library reads up to a hundred buffers in one go when the socket has them, then pauses
    // to keep the receive limit; with its default buffer that pause (over 6 s) would pass for a
    // stall under a short NetworkTimeout. Tiles are small: a small buffer costs nothing.
    curl_easy_setopt(m_curl, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &KvGeoHTTPTransfer::writeCallback);
    curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(m_curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutMs));
    // A service that accepts and never answers is given up as soon as the blocking requests
    // would give it up, not after the whole transfer time-out.
    curl_easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(stallTimeoutMs));
    curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>((stallTimeoutMs + 999) / 1000));
    // An announced length past the cap is refused at once; an endless answer by writeCallback.
    curl_easy_setopt(m_curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(tiles_settings::kMaxTileBytes));
}

KvGeoHTTPTransfer::~KvGeoHTTPTransfer() {
    delete m_stream;
    if (m_curl) curl_easy_cleanup(m_curl);
}

bool KvGeoHTTPTransfer::prepare(int64_t id, const KvGeoHTTPTransferRequest& request) {
    if (!isUsable()) return false;
    m_id = id;
    m_request = request;
    m_stream->reset();
    if (curl_easy_setopt(m_curl, CURLOPT_URL, request.url.c_str()) != CURLE_OK) return false;
    curl_easy_setopt(m_curl, CURLOPT_PRIVATE, this);
    // Reset on every use: the handle is reused for requests that do not want it.
    curl_easy_setopt(m_curl, CURLOPT_FRESH_CONNECT, request.freshConnection ? 1L : 0L);

    ProxyAddress proxy;
    KvGeoProxyCache* cache = KvGeoProxyCache::get();
    if (cache && cache->findProxyForUrl(fromUtf8(request.url), proxy)) {
        applyProxy(m_curl, proxy);
        // Empty unless the cache knows some: a reused handle must not keep an earlier proxy's.
        ProxyCredentials credentials;
        cache->findCredentials(proxy, credentials);
        applyProxyCredentials(m_curl, credentials);
    } else {
        // Direct, whatever the environment's proxy variables say.
        applyDirect(m_curl);
    }
    return true;
}

size_t KvGeoHTTPTransfer::writeCallback(char* bytes, size_t size, size_t count, void* data) {
    auto* transfer = static_cast<KvGeoHTTPTransfer*>(data);
    const size_t total = size * count;
    if (total == 0) return 0;
    if (!transfer || !transfer->m_stream || total > 0xffffffffu) return 0;
    // Past the tile cap the transfer fails: an endless answer must not take the memory it likes.
    const size_t held = transfer->m_stream->getSize();
    if (held > tiles_settings::kMaxTileBytes || total > tiles_settings::kMaxTileBytes - held) return 0;
    // Answering less than total ends the transfer with an error: a body cut short must not
    // pass for the whole tile.
    const unsigned appended = transfer->m_stream->appendData(bytes, static_cast<unsigned>(total));
    return appended == total ? total : 0;
}

void KvGeoHTTPTransfer::shrink() {
    if (!m_stream || m_stream->getCapacity() <= kStreamCapacity) return;
    auto* fresh = new (std::nothrow) KvGeoMemoryStream(kStreamCapacity);
    if (!fresh) return;
    delete m_stream;
    m_stream = fresh;
}

// ---------------------------------------------------------------------------------------------

KvGeoHTTPTransferPool::KvGeoHTTPTransferPool(const KvGeoHTTPTransferLimits& limits)
    : m_limits(limits),
      m_stallTimeoutMs(limits.stallTimeoutMs ? limits.stallTimeoutMs : tiles_settings::networkTimeoutMs()) {}

KvGeoHTTPTransferPool::~KvGeoHTTPTransferPool() {
    releaseHandles();
    m_queue.clear();
}

void KvGeoHTTPTransferPool::enqueue(const std::vector<std::pair<int64_t, KvGeoHTTPTransferRequest>>& requests) {
    m_queue.enqueue(requests);
}

void KvGeoHTTPTransferPool::cancel(const std::vector<int64_t>& ids) {
    // One the worker has taken is detached by it.
    m_queue.cancel(ids, [this](int64_t id) { m_cancelled.push_back(id); });
}

void KvGeoHTTPTransferPool::stop() { m_queue.stop(); }

uint64_t KvGeoHTTPTransferPool::connectionsOpened() { return g_connectionsOpened.load(std::memory_order_relaxed); }

void KvGeoHTTPTransferPool::requeue(int64_t id, const KvGeoHTTPTransferRequest& request) {
    m_queue.enqueue({{id, request}});
}

void KvGeoHTTPTransferPool::run() {
    for (;;) {
        if (!m_queue.waitForWork(m_limits.idleReleaseMs, [this] { releaseHandles(); })) break;
        if (!m_multi) {
            m_multi = curl_multi_init();
            if (!m_multi) {
                // Without the library nothing can run; the owners must not wait for ever.
                failQueued();
                continue;
            }
            curl_multi_setopt(m_multi, CURLMOPT_MAXCONNECTS, kMaxConnections);
        }
        transferLoop();
        if (m_queue.stopped()) break;
    }
    releaseHandles();
}

bool KvGeoHTTPTransferPool::perform(int& running) {
    CURLMcode rc;
    do {
        rc = curl_multi_perform(m_multi, &running);
    } while (rc == CURLM_CALL_MULTI_PERFORM);
    return rc == CURLM_OK;
}

void KvGeoHTTPTransferPool::transferLoop() {
    int running = 0;
    startQueued();
    bool healthy = perform(running);
    if (healthy && !m_queue.stopped()) {
        while (running > 0) {
            // A wait that fails is only a wait: the next pass performs (which also enforces the
            // library's time-outs) and waits again.
            if (curl_multi_poll(m_multi, nullptr, 0, static_cast<int>(kPollCapMs), nullptr) != CURLM_OK)
                std::this_thread::sleep_for(std::chrono::milliseconds(kPollCapMs));
            if (m_queue.stopped()) break;
            processCancels();
            if (!(healthy = perform(running))) break;
            processCompletions();
            if (startQueued() > 0) {
                for (;;) {
                    if (!(healthy = perform(running))) break;
                    if (processCompletions() == 0) break;
                    if (startQueued() == 0) break;
                }
                if (!healthy) break;
            }
            if (m_queue.stopped()) break;
        }
    }
    processCompletions();
    // At stop the owner is going away and wants nothing more; otherwise a transfer that is
    // still attached (the library failed) must still answer.
    abortAll(!m_queue.stopped());
}

size_t KvGeoHTTPTransferPool::startQueued() {
    if (m_active.size() >= kMaxActive) return 0;
    size_t started = 0;
    std::vector<KvGeoHTTPTransferRequest> refused;
    m_queue.takeWhile(
        [this] { return m_active.size() < kMaxActive; },
        [&](int64_t id, KvGeoHTTPTransferRequest request) {
            std::unique_ptr<KvGeoHTTPTransfer> transfer;
            if (!m_idle.empty()) {
                transfer = std::move(m_idle.back());
                m_idle.pop_back();
            } else {
                transfer.reset(new (std::nothrow) KvGeoHTTPTransfer(m_limits.transferTimeoutMs, m_stallTimeoutMs));
            }
            if (transfer && transfer->prepare(id, request) &&
                curl_multi_add_handle(m_multi, transfer->handle()) == CURLM_OK) {
                m_active[id] = std::move(transfer);
                ++started;
            } else {
                refused.push_back(std::move(request));
            }
        });
    for (const auto& request : refused) complete(request, nullptr);
    return started;
}

size_t KvGeoHTTPTransferPool::processCompletions() {
    size_t handled = 0;
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        CURL* handle = message->easy_handle;
        if (!handle) break;
        const CURLcode result = message->data.result;
        ++handled;
        KvGeoHTTPTransfer* owner = nullptr;
        curl_easy_getinfo(handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&owner));
        if (!owner) continue;
        auto it = m_active.find(owner->id());
        if (it == m_active.end() || it->second.get() != owner) continue;
        std::unique_ptr<KvGeoHTTPTransfer> transfer = std::move(it->second);
        m_active.erase(it);

        countConnections(handle);
        long status = 0;
        if (result == CURLE_OK) curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        const bool removed = curl_multi_remove_handle(m_multi, handle) == CURLM_OK;
        const KvGeoHTTPTransferRequest& request = transfer->request();
        if (result == CURLE_OK && isTileAnswer(status)) {
            complete(request, transfer->stream());
        } else if (!request.freshConnection && diedOnReusedConnection(handle, result)) {
            KvGeoHTTPTransferRequest again = request;
            again.freshConnection = true;
            requeue(transfer->id(), again);
        } else if (result == CURLE_RECV_ERROR && request.retries < 1) {
            KvGeoHTTPTransferRequest again = request;
            again.retries += 1;
            requeue(transfer->id(), again);
        } else {
            complete(request, nullptr);
        }
        if (removed) {
            transfer->shrink();
            m_idle.push_back(std::move(transfer));
        }
    }
    return handled;
}

void KvGeoHTTPTransferPool::processCancels() {
    std::vector<int64_t> ids;
    m_queue.withLock([&] { ids.swap(m_cancelled); });
    for (int64_t id : ids) {
        auto it = m_active.find(id);
        if (it == m_active.end()) continue;
        std::unique_ptr<KvGeoHTTPTransfer> transfer = std::move(it->second);
        m_active.erase(it);
        detach(std::move(transfer));
    }
}

void KvGeoHTTPTransferPool::abortAll(bool fail) {
    auto active = std::move(m_active);
    m_active.clear();
    for (auto& [id, transfer] : active) {
        const KvGeoHTTPTransferRequest request = transfer->request();
        detach(std::move(transfer));
        if (fail) complete(request, nullptr);
    }
}

void KvGeoHTTPTransferPool::failQueued() {
    const std::map<int64_t, KvGeoHTTPTransferRequest> queue = m_queue.takeAll();
    for (const auto& [id, request] : queue) complete(request, nullptr);
}

void KvGeoHTTPTransferPool::detach(std::unique_ptr<KvGeoHTTPTransfer> transfer) {
    countConnections(transfer->handle());
    if (m_multi && curl_multi_remove_handle(m_multi, transfer->handle()) == CURLM_OK) {
        transfer->shrink();
        m_idle.push_back(std::move(transfer));
    }
}

void KvGeoHTTPTransferPool::releaseHandles() {
    if (!m_multi) return;
    for (auto& [id, transfer] : m_active) curl_multi_remove_handle(m_multi, transfer->handle());
    m_active.clear();
    m_idle.clear();
    curl_multi_cleanup(m_multi);
    m_multi = nullptr;
}
