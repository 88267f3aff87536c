#pragma once
// The tile download engine: HTTP transfers through libcurl's multi interface, up to 40 at once
// for the whole process, on one download worker that every pool hands its requests to. Requests
// are keyed by the owner's task ids (each pool's ids are its own) and leave through a completion
// that receives the body, or null on failure. The pool never asks the user anything: proxies and
// their credentials come only from the proxy cache.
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
// The one worker keeps one connection cache, so a new pool (a new fill, a capture) reuses the
// connections an earlier one left open to the same server instead of paying for new TLS
// handshakes; TLS sessions and resolved names outlive even the worker's idle release.

#include <curl/curl.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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

    // Without requests for this long, the worker frees its transfers and the multi handle (the
    // shortest of the pools that exist).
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
    // The response block a transfer starts with, and goes back to after a larger answer: room
    // for a usual tile.
    static constexpr unsigned kFirstBlockBytes = 24576;

    KvGeoHTTPTransfer(uint32_t timeoutMs, uint32_t stallTimeoutMs);
    ~KvGeoHTTPTransfer();
    KvGeoHTTPTransfer(const KvGeoHTTPTransfer&) = delete;
    KvGeoHTTPTransfer& operator=(const KvGeoHTTPTransfer&) = delete;

    bool isUsable() const { return m_curl && m_stream && m_stream->getData(); }
    // A reused transfer may have served another pool: its time-outs are set again here.
    void setTimeouts(uint32_t timeoutMs, uint32_t stallTimeoutMs);
    // Takes the request (moves it in) when it answers true; otherwise leaves it as it was.
    bool prepare(uint64_t client, int64_t id, KvGeoHTTPTransferRequest& request);
    // A stream that an answer grew past its first capacity is given back for a new one, so an
    // idle transfer holds no more than that.
    void shrink();
    static size_t writeCallback(char* bytes, size_t size, size_t count, void* transfer);

    CURL* handle() const { return m_curl; }
    KvGeoMemoryStream* stream() const { return m_stream; }
    const KvGeoHTTPTransferRequest& request() const { return m_request; }
    // The request given to prepare, moved out.
    KvGeoHTTPTransferRequest takeRequest() { return std::move(m_request); }
    int64_t id() const { return m_id; }
    // The pool the request came from.
    uint64_t client() const { return m_client; }

private:
    CURL* m_curl = nullptr;
    KvGeoMemoryStream* m_stream = nullptr;
    KvGeoHTTPTransferRequest m_request;
    uint64_t m_client = 0;
    int64_t m_id = 0;
};

class KvGeoHTTPTransferPool {
public:
    // For the whole process: one live map's pipeline usually has it alone.
    static constexpr size_t kMaxActive = 40;
    static constexpr long kMaxConnections = 50;
    static constexpr uint32_t kPollCapMs = 100;

    explicit KvGeoHTTPTransferPool(const KvGeoHTTPTransferLimits& limits = {});
    // Stops: queued requests are dropped without their completions.
    ~KvGeoHTTPTransferPool();
    KvGeoHTTPTransferPool(const KvGeoHTTPTransferPool&) = delete;
    KvGeoHTTPTransferPool& operator=(const KvGeoHTTPTransferPool&) = delete;

    // Any thread; the download worker starts with the first request of the process.
    void enqueue(const std::vector<std::pair<int64_t, KvGeoHTTPTransferRequest>>& requests);
    // Any thread: a queued id is dropped at once; an active one is detached by the worker. No
    // completion runs for either.
    void cancel(const std::vector<int64_t>& ids);
    // Drops the pool's requests, queued and running, and ignores later ones. From any thread
    // but the worker's, returns once none of its completions runs or will run (called from a
    // completion, none runs after that one).
    void stop();
    // Connections the process has opened for the pools so far (over https, each one TLS
    // handshake); a transfer on a reused connection adds nothing.
    static uint64_t connectionsOpened();
    // Closes the connections kept open and forgets the TLS sessions, so that what follows
    // starts as a new process would; waits for transfers that are running to end first.
    static void closeIdleConnections();
    // Ends the download worker and frees the library's handles, for the module's unload; a
    // pool's requests still queued are dropped. A later request starts a worker again.
    static void shutdown();

private:
    const uint64_t m_client;
};
