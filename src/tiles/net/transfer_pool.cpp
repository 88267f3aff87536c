#include "tiles/net/transfer_pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <new>
#include <thread>

#include "tiles/net/curl_options.h"
#include "tiles/net/proxy_cache.h"
#include "tiles/core/tile_settings.h"
#include "util/text/utf8.h"

namespace {

constexpr curl_off_t kMaxReceiveBytesPerSecond = 262144;
constexpr long kReceiveBufferBytes = 4096;

std::atomic<uint64_t> g_connectionsOpened{0};

// The TLS session and name caches of the worker's transfers, kept apart from its multi handle so
// that they outlive the idle release. (Its connection cache is the multi handle's own: a share's
// connection cache may not be used from several threads at once.) The library asks for one lock
// per kind of data it keeps there.
class SharedTransferCaches {
public:
    SharedTransferCaches() {
        m_share = curl_share_init();
        if (!m_share) return;
        const bool ok = curl_share_setopt(m_share, CURLSHOPT_LOCKFUNC, &SharedTransferCaches::lock) == CURLSHE_OK &&
                        curl_share_setopt(m_share, CURLSHOPT_UNLOCKFUNC, &SharedTransferCaches::unlock) == CURLSHE_OK &&
                        curl_share_setopt(m_share, CURLSHOPT_USERDATA, this) == CURLSHE_OK &&
                        curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) == CURLSHE_OK &&
                        curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) == CURLSHE_OK;
        if (!ok) {
            // Each transfer then keeps caches of its own, as one without the share would.
            curl_share_cleanup(m_share);
            m_share = nullptr;
        }
    }
    // Only once no transfer uses it.
    ~SharedTransferCaches() {
        if (m_share) curl_share_cleanup(m_share);
    }
    SharedTransferCaches(const SharedTransferCaches&) = delete;
    SharedTransferCaches& operator=(const SharedTransferCaches&) = delete;
    CURLSH* share() const { return m_share; }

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

void countConnections(CURL* handle) {
    long connects = 0;
    if (curl_easy_getinfo(handle, CURLINFO_NUM_CONNECTS, &connects) == CURLE_OK && connects > 0)
        g_connectionsOpened.fetch_add(uint64_t(connects), std::memory_order_relaxed);
}

// Only a success or "no such tile" says something about the tile. Anything else (a server error,
// a rate limit, a refusal, a redirect the pool does not follow) is passing, and its body must not
// be taken, and cached, as the tile's content.
bool isTileAnswer(long status) { return (status >= 200 && status <= 299) || status == 404; }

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
    m_stream = new (std::nothrow) KvGeoMemoryStream(kFirstBlockBytes);
    if (!m_curl) return;
    if (!applyTransferSafety(m_curl)) {
        // Unusable: every request given to it fails instead of going out unchecked.
        curl_easy_cleanup(m_curl);
        m_curl = nullptr;
        return;
    }
    curl_easy_setopt(m_curl, CURLOPT_MAX_RECV_SPEED_LARGE, kMaxReceiveBytesPerSecond);
    // The library reads up to a hundred buffers in one go when the socket has them, then pauses
    // to keep the receive limit; with its default buffer that pause (over 6 s) would pass for a
    // stall under a short NetworkTimeout. Tiles are small: a small buffer costs nothing.
    curl_easy_setopt(m_curl, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &KvGeoHTTPTransfer::writeCallback);
    curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, this);
    setTimeouts(timeoutMs, stallTimeoutMs);
    curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // An announced length past the cap is refused at once; an endless answer by writeCallback.
    curl_easy_setopt(m_curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(tiles_settings::kMaxTileBytes));
}

KvGeoHTTPTransfer::~KvGeoHTTPTransfer() {
    delete m_stream;
    if (m_curl) curl_easy_cleanup(m_curl);
}

void KvGeoHTTPTransfer::setTimeouts(uint32_t timeoutMs, uint32_t stallTimeoutMs) {
    if (!m_curl) return;
    curl_easy_setopt(m_curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutMs));
    // A service that accepts and never answers is given up as soon as the blocking requests
    // would give it up, not after the whole transfer time-out.
    curl_easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(stallTimeoutMs));
    curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>((stallTimeoutMs + 999) / 1000));
}

bool KvGeoHTTPTransfer::prepare(uint64_t client, int64_t id, KvGeoHTTPTransferRequest& request) {
    if (!isUsable()) return false;
    if (curl_easy_setopt(m_curl, CURLOPT_URL, request.url.c_str()) != CURLE_OK) return false;
    m_client = client;
    m_id = id;
    m_request = std::move(request);
    m_stream->reset();
    curl_easy_setopt(m_curl, CURLOPT_PRIVATE, this);
    // Reset on every use: the handle is reused for requests that do not want it.
    curl_easy_setopt(m_curl, CURLOPT_FRESH_CONNECT, m_request.freshConnection ? 1L : 0L);

    ProxyAddress proxy;
    KvGeoProxyCache* cache = KvGeoProxyCache::get();
    if (cache && cache->findProxyForUrl(fromUtf8(m_request.url), proxy)) {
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
    if (!m_stream || m_stream->getCapacity() <= kFirstBlockBytes) return;
    auto* fresh = new (std::nothrow) KvGeoMemoryStream(kFirstBlockBytes);
    if (!fresh) return;
    delete m_stream;
    m_stream = fresh;
}

// ---------------------------------------------------------------------------------------------

namespace {

// A pool as the worker knows it. Its requests are keyed by (client, id): two pools' ids never
// meet.
struct TransferClient {
    KvGeoHTTPTransferLimits limits;
    std::map<int64_t, KvGeoHTTPTransferRequest> queued;
    // Ids cancelled after the worker took them.
    std::vector<int64_t> cancelled;
    // Stop was asked: requests dropped, later ones ignored, no completion runs.
    bool stopped = false;
    // The worker has let go of every transfer of the stopped pool.
    bool released = false;
};

using TransferKey = std::pair<uint64_t, int64_t>;
using Clock = std::chrono::steady_clock;

// The process's one download worker: one thread and one multi handle for every pool, so that the
// multi handle's connection cache serves them all from the one thread the library allows.
class TransferWorker {
public:
    ~TransferWorker() { shutdown(); }

    uint64_t addClient(const KvGeoHTTPTransferLimits& limits) {
        std::lock_guard<std::mutex> guard(m_lock);
        const uint64_t client = m_nextClient++;
        m_clients[client].limits = limits;
        return client;
    }
    // After stop. The last pool to go ends the worker's thread (its handles, and with them the
    // open connections, wait for the next pool's thread), unless it is that thread.
    void removeClient(uint64_t client) {
        std::unique_lock<std::mutex> guard(m_lock);
        m_clients.erase(client);
        if (!m_clients.empty() || !m_threadRunning || std::this_thread::get_id() == m_workerId) return;
        wakeLocked();
        m_done.wait(guard, [this] { return !m_threadRunning || !m_clients.empty(); });
        if (!m_threadRunning) joinLocked();
    }

    void enqueue(uint64_t client, const std::vector<std::pair<int64_t, KvGeoHTTPTransferRequest>>& requests) {
        if (requests.empty()) return;
        std::lock_guard<std::mutex> guard(m_lock);
        TransferClient* state = liveLocked(client);
        if (!state) return;
        for (const auto& [id, request] : requests) state->queued.insert_or_assign(id, request);
        if (!m_threadRunning) {
            joinLocked();
            m_threadRunning = true;
            m_thread = std::thread([this] { run(); });
            m_workerId = m_thread.get_id();
        }
        wakeLocked();
    }

    void cancel(uint64_t client, const std::vector<int64_t>& ids) {
        std::lock_guard<std::mutex> guard(m_lock);
        TransferClient* state = liveLocked(client);
        if (!state) return;
        bool taken = false;
        for (int64_t id : ids) {
            if (state->queued.erase(id) > 0) continue;
            // The worker has it, or it is no longer anywhere.
            state->cancelled.push_back(id);
            taken = true;
        }
        if (taken) wakeLocked();
    }

    void stop(uint64_t client) {
        std::unique_lock<std::mutex> guard(m_lock);
        auto it = m_clients.find(client);
        if (it == m_clients.end()) return;
        it->second.stopped = true;
        it->second.queued.clear();
        it->second.cancelled.clear();
        if (!m_threadRunning) {
            it->second.released = true;
            return;
        }
        // From a completion: the worker lets go of the rest once it returns.
        if (std::this_thread::get_id() == m_workerId) return;
        wakeLocked();
        m_done.wait(guard, [&] {
            auto found = m_clients.find(client);
            return !m_threadRunning || found == m_clients.end() || found->second.released;
        });
    }

    void closeIdleConnections() {
        std::unique_lock<std::mutex> guard(m_lock);
        if (std::this_thread::get_id() == m_workerId) return;
        if (!m_threadRunning) {
            // No thread uses the handles; the lock keeps a new one from starting meanwhile.
            joinLocked();
            releaseHandles(true);
            return;
        }
        const uint64_t ticket = ++m_closeAsked;
        wakeLocked();
        m_done.wait(guard, [&] { return !m_threadRunning || m_closeDone >= ticket; });
    }

    void shutdown() {
        std::thread thread;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_shutdown || std::this_thread::get_id() == m_workerId) return;
            if (!m_threadRunning) {
                joinLocked();
                releaseHandles(true);
                return;
            }
            m_shutdown = true;
            wakeLocked();
            thread = std::move(m_thread);
        }
        thread.join();
        std::lock_guard<std::mutex> guard(m_lock);
        for (auto& [client, state] : m_clients) {
            state.queued.clear();
            state.cancelled.clear();
            if (state.stopped) state.released = true;
        }
        m_threadRunning = false;
        m_shutdown = false;
        m_workerId = std::thread::id();
        m_done.notify_all();
    }

private:
    // A thread that has ended is joined before another starts; it no longer takes the lock.
    void joinLocked() {
        if (m_thread.joinable() && !m_threadRunning) m_thread.join();
        m_workerId = std::thread::id();
    }
    TransferClient* liveLocked(uint64_t client) {
        auto it = m_clients.find(client);
        return it == m_clients.end() || it->second.stopped ? nullptr : &it->second;
    }
    // Wakes the worker whether it waits for requests or for its sockets.
    void wakeLocked() {
        m_wake.notify_one();
        if (m_polling) curl_multi_wakeup(m_polling);
    }
    bool hasQueuedLocked() const {
        for (const auto& [client, state] : m_clients)
            if (!state.stopped && !state.queued.empty()) return true;
        return false;
    }
    bool hasOrdersLocked() const {
        if (m_shutdown || m_closeAsked > m_closeDone) return true;
        for (const auto& [client, state] : m_clients)
            if (!state.cancelled.empty() || (state.stopped && !state.released)) return true;
        return false;
    }
    uint32_t idleReleaseMsLocked() const {
        uint32_t ms = KvGeoHTTPTransferLimits::kDefaultIdleReleaseMs;
        for (const auto& [client, state] : m_clients) ms = std::min(ms, state.limits.idleReleaseMs);
        return ms;
    }
    bool shuttingDown() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_shutdown;
    }

    void run() {
        std::unique_lock<std::mutex> guard(m_lock);
        // Handles kept while no pool existed are released as the idle release would have.
        if (m_multi && Clock::now() - m_idleSince >= std::chrono::milliseconds(idleReleaseMsLocked())) {
            guard.unlock();
            releaseHandles(false);
            guard.lock();
        }
        for (;;) {
            guard.unlock();
            processOrders();
            guard.lock();
            if (m_shutdown) break;
            if (m_closeAsked > m_closeDone) {
                // Outside the transfer loop nothing is active.
                guard.unlock();
                releaseHandles(true);
                guard.lock();
                m_closeDone = m_closeAsked;
                m_done.notify_all();
                continue;
            }
            if (!hasQueuedLocked()) {
                if (hasOrdersLocked()) continue;
                if (m_clients.empty()) {
                    // Nobody left to serve: the thread ends, the connections stay for the next.
                    m_idleSince = Clock::now();
                    m_threadRunning = false;
                    m_done.notify_all();
                    return;
                }
                const auto idle = std::chrono::milliseconds(idleReleaseMsLocked());
                if (!m_wake.wait_for(guard, idle, [this] { return m_clients.empty() || hasQueuedLocked() || hasOrdersLocked(); })) {
                    guard.unlock();
                    releaseHandles(false);
                    guard.lock();
                }
                continue;
            }
            guard.unlock();
            if (!m_multi) {
                m_multi = curl_multi_init();
                if (m_multi) curl_multi_setopt(m_multi, CURLMOPT_MAXCONNECTS, KvGeoHTTPTransferPool::kMaxConnections);
            }
            if (m_multi) {
                transferLoop();
            } else {
                // Without the library nothing can run; the owners must not wait for ever.
                failQueued();
            }
            guard.lock();
        }
        guard.unlock();
        // The owners are going away and want nothing more.
        abortAll(false);
        releaseHandles(true);
    }

    bool perform(int& running) {
        CURLMcode rc;
        do {
            rc = curl_multi_perform(m_multi, &running);
        } while (rc == CURLM_CALL_MULTI_PERFORM);
        return rc == CURLM_OK;
    }

    void transferLoop() {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_polling = m_multi;
        }
        int running = 0;
        startQueued();
        bool healthy = perform(running);
        if (healthy && !shuttingDown()) {
            while (running > 0) {
                // A wait that fails is only a wait: the next pass performs (which also enforces
                // the library's time-outs) and waits again.
                if (curl_multi_poll(m_multi, nullptr, 0, static_cast<int>(KvGeoHTTPTransferPool::kPollCapMs), nullptr) !=
                    CURLM_OK)
                    std::this_thread::sleep_for(std::chrono::milliseconds(KvGeoHTTPTransferPool::kPollCapMs));
                if (shuttingDown()) break;
                processOrders();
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
                if (shuttingDown()) break;
            }
        }
        processCompletions();
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_polling = nullptr;
        }
        // At shut-down the owners want nothing more; otherwise a transfer that is still attached
        // (the library failed) must still answer.
        abortAll(!shuttingDown());
    }

    size_t startQueued() {
        struct Taken {
            uint64_t client;
            int64_t id;
            KvGeoHTTPTransferRequest request;
            KvGeoHTTPTransferLimits limits;
        };
        std::vector<Taken> taken;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            // One request of each pool in turn, each pool's lowest id first: a capture started
            // beside a live map is not kept waiting until the map's queue runs dry.
            while (m_active.size() + taken.size() < KvGeoHTTPTransferPool::kMaxActive) {
                auto it = m_clients.upper_bound(m_cursor);
                auto pick = m_clients.end();
                for (size_t n = 0; n < m_clients.size(); ++n, ++it) {
                    if (it == m_clients.end()) it = m_clients.begin();
                    if (!it->second.stopped && !it->second.queued.empty()) {
                        pick = it;
                        break;
                    }
                }
                if (pick == m_clients.end()) break;
                auto first = pick->second.queued.begin();
                taken.push_back({pick->first, first->first, std::move(first->second), pick->second.limits});
                pick->second.queued.erase(first);
                m_cursor = pick->first;
            }
        }
        size_t started = 0;
        for (Taken& t : taken) {
            std::unique_ptr<KvGeoHTTPTransfer> transfer;
            if (!m_idle.empty()) {
                transfer = std::move(m_idle.back());
                m_idle.pop_back();
            } else {
                transfer.reset(new (std::nothrow)
                                   KvGeoHTTPTransfer(t.limits.transferTimeoutMs, t.limits.stallTimeoutMs));
                if (transfer && transfer->handle()) {
                    if (!m_caches) m_caches = std::make_unique<SharedTransferCaches>();
                    if (CURLSH* share = m_caches->share()) curl_easy_setopt(transfer->handle(), CURLOPT_SHARE, share);
                }
            }
            if (transfer) transfer->setTimeouts(t.limits.transferTimeoutMs, t.limits.stallTimeoutMs);
            const bool prepared = transfer && transfer->prepare(t.client, t.id, t.request);
            if (prepared && curl_multi_add_handle(m_multi, transfer->handle()) == CURLM_OK) {
                m_active[{t.client, t.id}] = std::move(transfer);
                ++started;
            } else {
                const KvGeoHTTPTransferRequest request = prepared ? transfer->takeRequest() : std::move(t.request);
                if (transfer && transfer->isUsable()) m_idle.push_back(std::move(transfer));
                complete(t.client, t.id, request, nullptr);
            }
        }
        return started;
    }

    size_t processCompletions() {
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
            auto it = m_active.find({owner->client(), owner->id()});
            if (it == m_active.end() || it->second.get() != owner) continue;
            std::unique_ptr<KvGeoHTTPTransfer> transfer = std::move(it->second);
            m_active.erase(it);

            countConnections(handle);
            long status = 0;
            if (result == CURLE_OK) curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
            const bool removed = curl_multi_remove_handle(m_multi, handle) == CURLM_OK;
            const KvGeoHTTPTransferRequest& request = transfer->request();
            if (result == CURLE_OK && isTileAnswer(status)) {
                complete(transfer->client(), transfer->id(), request, transfer->stream());
            } else if (!request.freshConnection && diedOnReusedConnection(handle, result)) {
                KvGeoHTTPTransferRequest again = request;
                again.freshConnection = true;
                requeue(transfer->client(), transfer->id(), again);
            } else if (result == CURLE_RECV_ERROR && request.retries < 1) {
                KvGeoHTTPTransferRequest again = request;
                again.retries += 1;
                requeue(transfer->client(), transfer->id(), again);
            } else {
                complete(transfer->client(), transfer->id(), request, nullptr);
            }
            if (removed) {
                transfer->shrink();
                m_idle.push_back(std::move(transfer));
            }
        }
        return handled;
    }

    // Detaches the transfers of cancelled ids and of stopped pools, then tells the stoppers.
    void processOrders() {
        std::vector<TransferKey> cancelled;
        std::map<uint64_t, bool> live;
        bool stopping = false;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            for (auto& [client, state] : m_clients) {
                live[client] = !state.stopped;
                if (state.stopped && !state.released) stopping = true;
                for (int64_t id : state.cancelled) cancelled.emplace_back(client, id);
                state.cancelled.clear();
            }
        }
        for (const TransferKey& key : cancelled) {
            auto it = m_active.find(key);
            if (it == m_active.end()) continue;
            std::unique_ptr<KvGeoHTTPTransfer> transfer = std::move(it->second);
            m_active.erase(it);
            detach(std::move(transfer));
        }
        for (auto it = m_active.begin(); it != m_active.end();) {
            auto found = live.find(it->first.first);
            if (found != live.end() && found->second) {
                ++it;
                continue;
            }
            std::unique_ptr<KvGeoHTTPTransfer> transfer = std::move(it->second);
            it = m_active.erase(it);
            detach(std::move(transfer));
        }
        if (!stopping) return;
        std::lock_guard<std::mutex> guard(m_lock);
        for (auto& [client, state] : m_clients) {
            auto found = live.find(client);
            if (state.stopped && found != live.end() && !found->second) state.released = true;
        }
        m_done.notify_all();
    }

    void requeue(uint64_t client, int64_t id, const KvGeoHTTPTransferRequest& request) {
        std::lock_guard<std::mutex> guard(m_lock);
        if (TransferClient* state = liveLocked(client)) state->queued.insert_or_assign(id, request);
    }

    // Runs the completion unless its pool stopped or cancelled it meanwhile. A stop waits for
    // the worker's next pass, so it cannot come between this check and the call.
    void complete(uint64_t client, int64_t id, const KvGeoHTTPTransferRequest& request, KvGeoMemoryStream* stream) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            TransferClient* state = liveLocked(client);
            if (!state) return;
            for (int64_t cancelled : state->cancelled)
                if (cancelled == id) return;
        }
        if (request.completion) request.completion(stream);
    }

    // Detaches every active transfer; with fail, each completes with null.
    void abortAll(bool fail) {
        auto active = std::move(m_active);
        m_active.clear();
        for (auto& [key, transfer] : active) {
            const KvGeoHTTPTransferRequest request = transfer->request();
            detach(std::move(transfer));
            if (fail) complete(key.first, key.second, request, nullptr);
        }
    }

    void failQueued() {
        std::vector<std::pair<TransferKey, KvGeoHTTPTransferRequest>> all;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            for (auto& [client, state] : m_clients) {
                for (auto& [id, request] : state.queued) all.push_back({{client, id}, std::move(request)});
                state.queued.clear();
            }
        }
        for (const auto& [key, request] : all) complete(key.first, key.second, request, nullptr);
    }

    void detach(std::unique_ptr<KvGeoHTTPTransfer> transfer) {
        countConnections(transfer->handle());
        if (m_multi && curl_multi_remove_handle(m_multi, transfer->handle()) == CURLM_OK) {
            transfer->shrink();
            m_idle.push_back(std::move(transfer));
        }
    }

    // Frees the transfers and the multi handle, and with it every connection; with
    // forgetSessions the TLS sessions and names go too.
    void releaseHandles(bool forgetSessions) {
        if (m_multi) {
            for (auto& [key, transfer] : m_active) curl_multi_remove_handle(m_multi, transfer->handle());
            m_active.clear();
            m_idle.clear();
            curl_multi_cleanup(m_multi);
            m_multi = nullptr;
        }
        // No transfer is left to use them.
        if (forgetSessions && m_idle.empty() && m_active.empty()) m_caches.reset();
    }

    std::mutex m_lock;
    // The worker, while it waits for requests.
    std::condition_variable m_wake;
    // Stoppers, closers.
    std::condition_variable m_done;
    std::map<uint64_t, TransferClient> m_clients;
    uint64_t m_nextClient = 1;
    // The pool the last started request came from.
    uint64_t m_cursor = 0;
    bool m_threadRunning = false;
    bool m_shutdown = false;
    uint64_t m_closeAsked = 0;
    uint64_t m_closeDone = 0;
    std::thread m_thread;
    std::thread::id m_workerId;
    // The multi handle while the worker may wait on its sockets, for wakeups.
    CURLM* m_polling = nullptr;
    // When the last thread ended.
    Clock::time_point m_idleSince;

    // The worker thread's alone while one runs; otherwise under the lock.
    CURLM* m_multi = nullptr;
    std::unique_ptr<SharedTransferCaches> m_caches;
    std::vector<std::unique_ptr<KvGeoHTTPTransfer>> m_idle;
    std::map<TransferKey, std::unique_ptr<KvGeoHTTPTransfer>> m_active;
};

// Its thread is ended at the module's unload; this only covers a process that never unloads.
TransferWorker& transferWorker() {
    static TransferWorker worker;
    return worker;
}

KvGeoHTTPTransferLimits resolved(KvGeoHTTPTransferLimits limits) {
    if (!limits.stallTimeoutMs) limits.stallTimeoutMs = tiles_settings::networkTimeoutMs();
    return limits;
}

}  // namespace

KvGeoHTTPTransferPool::KvGeoHTTPTransferPool(const KvGeoHTTPTransferLimits& limits)
    : m_client(transferWorker().addClient(resolved(limits))) {}

KvGeoHTTPTransferPool::~KvGeoHTTPTransferPool() {
    transferWorker().stop(m_client);
    transferWorker().removeClient(m_client);
}

void KvGeoHTTPTransferPool::enqueue(const std::vector<std::pair<int64_t, KvGeoHTTPTransferRequest>>& requests) {
    transferWorker().enqueue(m_client, requests);
}

void KvGeoHTTPTransferPool::cancel(const std::vector<int64_t>& ids) { transferWorker().cancel(m_client, ids); }

void KvGeoHTTPTransferPool::stop() { transferWorker().stop(m_client); }

uint64_t KvGeoHTTPTransferPool::connectionsOpened() { return g_connectionsOpened.load(std::memory_order_relaxed); }

void KvGeoHTTPTransferPool::closeIdleConnections() { transferWorker().closeIdleConnections(); }

void KvGeoHTTPTransferPool::shutdown() { transferWorker().shutdown(); }
