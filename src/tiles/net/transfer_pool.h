#pragma once
// The tile download engine: up to 40 HTTP transfers at once on one worker thread, through
// libcurl's multi interface. Requests are keyed by the fetcher's task ids and leave through a
// completion that receives the body, or null on failure. The pool never asks the user anything:
// proxies and their credentials come only from the proxy cache.
//
// Every request either completes exactly once (body or null), is cancelled by its owner, or is
// dropped with the pool at stop. Only a 2xx or 404 answer delivers its body; any other status
// (a server error, 429, a refusal, a redirect, which the pool does not follow) is a failure.
//
// A transfer fails when connecting takes longer than the NetworkTimeout setting, when no byte
// arrives for that long, when it runs past the transfer time-out, or when its answer grows past
// the tile size cap. One that fails on a reused connection before any answer arrived (the
// service closed it meanwhile) is tried once more on a fresh connection.
//
// Every pool of the process keeps its connections, TLS sessions and resolved names in one
// shared cache, so a new pool (a new fill, a capture) reuses the connections an earlier one
// left open to the same server instead of paying for new TLS handshakes.

#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tiles/core/keyed_work_queue.h"
#include "tiles/core/memory_stream.h"

struct KvGeoHTTPTransferRequest {
    std::string url;
    // The response, or null for failure; runs on the worker thread without the pool lock.
    std::function<void(KvGeoMemoryStream*)> completion;
    // Retries already made; 0 for a new request.
    int32_t retries = 0;
    // Set for the one retry of a request whose reused connection had gone dead.
    bool freshConnection = false;
};

struct KvGeoHTTPTransferLimits {
    static constexpr uint32_t kDefaultIdleReleaseMs = 1200000;
    static constexpr uint32_t kDefaultTransferTimeoutMs = 600000;

    // Without requests for this long, the worker frees its transfers and the multi handle.
    uint32_t idleReleaseMs = kDefaultIdleReleaseMs;
    // The library ends a transfer that takes longer.
    uint32_t transferTimeoutMs = kDefaultTransferTimeoutMs;
    // Connect time-out and stall limit (no byte for this long); 0: the NetworkTimeout setting,
    // read when the pool is made.
    uint32_t stallTimeoutMs = 0;
};

// One reusable transfer: an easy handle and its response stream.
class KvGeoHTTPTransfer {
public:
    KvGeoHTTPTransfer(uint32_t timeoutMs, uint32_t stallTimeoutMs);
    ~KvGeoHTTPTransfer();
    KvGeoHTTPTransfer(const KvGeoHTTPTransfer&) = delete;
    KvGeoHTTPTransfer& operator=(const KvGeoHTTPTransfer&) = delete;

    bool isUsable() const { return m_curl && m_stream && m_stream->getData(); }
    bool prepare(int64_t id, const KvGeoHTTPTransferRequest& request);
    // A stream that an answer grew past its first capacity is given back for a new one, so an
    // idle transfer holds no more than that.
    void shrink();
    static size_t writeCallback(char* bytes, size_t size, size_t count, void* transfer);

    CURL* handle() const { return m_curl; }
    KvGeoMemoryStream* stream() const { return m_stream; }
    const KvGeoHTTPTransferRequest& request() const { return m_request; }
    int64_t id() const { return m_id; }

private:
    CURL* m_curl = nullptr;
    KvGeoMemoryStream* m_stream = nullptr;
    KvGeoHTTPTransferRequest m_request;
    int64_t m_id = 0;
};

class KvGeoHTTPTransferPool {
public:
    static constexpr size_t kMaxActive = 40;
    static constexpr long kMaxConnections = 50;
    static constexpr uint32_t kPollCapMs = 100;

    explicit KvGeoHTTPTransferPool(const KvGeoHTTPTransferLimits& limits = {});
    // After the worker has ended: queued requests are dropped without their completions.
    ~KvGeoHTTPTransferPool();
    KvGeoHTTPTransferPool(const KvGeoHTTPTransferPool&) = delete;
    KvGeoHTTPTransferPool& operator=(const KvGeoHTTPTransferPool&) = delete;

    // Any thread.
    void enqueue(const std::vector<std::pair<int64_t, KvGeoHTTPTransferRequest>>& requests);
    // Any thread: a queued id is dropped at once; an active one is detached by the worker. No
    // completion runs for either.
    void cancel(const std::vector<int64_t>& ids);
    // The worker finishes within one loop pass; running transfers are dropped.
    void stop();
    // The worker thread's body; returns after stop.
    void run();
    // Connections the pools of this process have opened so far (over https, each one TLS
    // handshake); a transfer on a reused connection adds nothing.
    static uint64_t connectionsOpened();

private:
    void requeue(int64_t id, const KvGeoHTTPTransferRequest& request);
    void transferLoop();
    // Drives the library until it stops asking to be called again; false when it failed.
    bool perform(int& running);
    size_t startQueued();
    size_t processCompletions();
    void processCancels();
    // Detaches every active transfer; with fail, each completes with null.
    void abortAll(bool fail);
    void failQueued();
    void detach(std::unique_ptr<KvGeoHTTPTransfer> transfer);
    void releaseHandles();

    const KvGeoHTTPTransferLimits m_limits;
    const uint32_t m_stallTimeoutMs;
    KvGeoKeyedWorkQueue<KvGeoHTTPTransferRequest> m_queue;
    // Ids cancelled after the worker took them; under the queue's lock.
    std::vector<int64_t> m_cancelled;
    // The worker's alone.
    CURLM* m_multi = nullptr;
    std::vector<std::unique_ptr<KvGeoHTTPTransfer>> m_idle;
    std::map<int64_t, std::unique_ptr<KvGeoHTTPTransfer>> m_active;
};
