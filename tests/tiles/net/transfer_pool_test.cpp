#include "tiles/net/transfer_pool.h"

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/scripted_server.h"
#include "tiles/net/proxy_cache.h"
#include "tiles/core/tile_settings.h"
#include "support/tile_pipeline_env.h"

namespace {

using tilepipeline::waitUntil;

// What each request's completions delivered: the body, or nullopt for null.
class Outcomes {
public:
    std::function<void(KvGeoMemoryStream*)> recorder(int64_t id) {
        return [this, id](KvGeoMemoryStream* stream) {
            std::lock_guard<std::mutex> guard(m_lock);
            if (stream)
                m_calls[id].emplace_back(std::string(stream->getData(), stream->getSize()));
            else
                m_calls[id].emplace_back(std::nullopt);
        };
    }
    size_t total() {
        std::lock_guard<std::mutex> guard(m_lock);
        size_t n = 0;
        for (const auto& [id, calls] : m_calls) n += calls.size();
        return n;
    }
    std::vector<std::optional<std::string>> of(int64_t id) {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_calls[id];
    }

private:
    std::mutex m_lock;
    std::map<int64_t, std::vector<std::optional<std::string>>> m_calls;
};

class TransferPoolTest : public tilepipeline::TileEngineTest {
protected:
    void start(const KvGeoHTTPTransferLimits& limits = {}) {
        m_pool = std::make_unique<KvGeoHTTPTransferPool>(limits);
    }
    void finish() {
        if (!m_pool) return;
        m_pool->stop();
        m_pool.reset();
    }
    void TearDown() override {
        m_gate.open();
        finish();
        // A test that made the proxy cache and stopped early must not hand it to the next.
        KvGeoProxyCache::destroy();
        tilepipeline::TileEngineTest::TearDown();
    }
    void request(int64_t id, const std::string& url) {
        m_pool->enqueue({{id, KvGeoHTTPTransferRequest{url, m_outcomes.recorder(id), 0}}});
    }

    // What the server's handlers use outlives the server, which joins them when it goes.
    tilepipeline::Gate m_gate;
    Outcomes m_outcomes;
    testsupport::HttpsTestServer m_server;
    std::unique_ptr<KvGeoHTTPTransferPool> m_pool;
};

TEST_F(TransferPoolTest, FortyOfFortyFiveStartLowestIdsFirstAndCancelledOnesNeverComplete) {
    m_server.setHandler([this](const testsupport::SeenRequest& r) {
        m_gate.pass();
        testsupport::Answer a;
        a.body = "tile " + r.path;
        return a;
    });
    start();
    std::vector<std::pair<int64_t, KvGeoHTTPTransferRequest>> batch;
    for (int64_t id = 45; id >= 1; --id)
        batch.push_back({id, KvGeoHTTPTransferRequest{m_server.url("/t/" + std::to_string(id)), m_outcomes.recorder(id), 0}});
    m_pool->enqueue(batch);

    ASSERT_TRUE(waitUntil([&] { return m_gate.arrived() == 40; }));
    std::set<std::string> started;
    for (const auto& r : m_server.requests()) started.insert(r.path);
    std::set<std::string> lowest;
    for (int id = 1; id <= 40; ++id) lowest.insert("/t/" + std::to_string(id));
    EXPECT_EQ(started, lowest);

    // 5 is active, 42 still queued. Cancelling 5 frees its place for the lowest queued id.
    m_pool->cancel({5, 42});
    ASSERT_TRUE(waitUntil([&] { return m_server.hits("/t/41") == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(m_gate.arrived(), 41);

    m_gate.open();
    ASSERT_TRUE(waitUntil([&] { return m_outcomes.total() == 43; }));
    finish();
    EXPECT_TRUE(m_outcomes.of(5).empty());
    EXPECT_TRUE(m_outcomes.of(42).empty());
    EXPECT_EQ(m_server.hits("/t/42"), 0);
    for (int64_t id = 1; id <= 45; ++id) {
        if (id == 5 || id == 42) continue;
        const auto calls = m_outcomes.of(id);
        ASSERT_EQ(calls.size(), 1u) << id;
        EXPECT_EQ(calls[0], "tile /t/" + std::to_string(id));
    }
    EXPECT_EQ(m_outcomes.total(), 43u);
}

TEST_F(TransferPoolTest, ConnectionResetMidBodyIsRetriedOnce) {
    std::string body;
    for (int i = 0; i < 400; ++i) body += "tile" + std::to_string(i);
    testsupport::ScriptedHttpsServer server([&](const std::string& path, int n) {
        testsupport::ScriptedAnswer a;
        a.body = body;
        if (path == "/twice" || n == 1) a.resetAfter = 500;
        return a;
    });
    start();
    request(1, server.url("/once"));
    request(2, server.url("/twice"));
    ASSERT_TRUE(waitUntil([&] { return m_outcomes.total() == 2; }));
    finish();
    const auto once = m_outcomes.of(1);
    ASSERT_EQ(once.size(), 1u);
    ASSERT_TRUE(once[0].has_value());
    EXPECT_TRUE(*once[0] == body) << "the retry delivers the whole body, " << once[0]->size() << " bytes";
    EXPECT_EQ(m_outcomes.of(2), (std::vector<std::optional<std::string>>{std::nullopt}));
    EXPECT_EQ(server.hits("/once"), 2);
    EXPECT_EQ(server.hits("/twice"), 2);
}

TEST_F(TransferPoolTest, OnlySuccessAndNotFoundAreBodiesAndOtherSchemesFail) {
    struct Case {
        std::string path;
        int status;
        std::string body;
        std::optional<std::string> expected;
    } cases[] = {
        {"/ok", 200, "tile bytes", "tile bytes"},
        {"/empty", 200, "", ""},
        {"/no-content", 204, "", ""},
        {"/missing", 404, "no such tile", "no such tile"},
        {"/unavailable", 503, "busy", std::nullopt},
        {"/internal", 500, "", std::nullopt},
        {"/slow-down", 429, "later", std::nullopt},
        // Refusals and redirects (which the pool does not follow) say nothing about the tile:
        // an empty body here must not pass for "no imagery".
        {"/unauthorised", 401, "", std::nullopt},
        {"/forbidden", 403, "", std::nullopt},
        {"/forbidden-page", 403, "<html>denied</html>", std::nullopt},
        {"/bad-request", 400, "", std::nullopt},
        {"/moved", 301, "", std::nullopt},
        {"/found", 302, "", std::nullopt},
        {"/temporary", 307, "see elsewhere", std::nullopt},
    };
    for (const Case& c : cases) {
        testsupport::Answer a = tilepipeline::answer(c.status, c.body);
        if (c.status / 100 == 3) a.withHeader("Location", m_server.url("/ok"));
        m_server.answer(c.path, a);
    }
    start();
    int64_t id = 1;
    for (const Case& c : cases) request(id++, m_server.url(c.path));
    request(100, "file:///etc/hostname");
    request(101, "ftp://127.0.0.1:" + std::to_string(m_server.port()) + "/ok");
    request(102, "");
    ASSERT_TRUE(waitUntil([&] { return m_outcomes.total() == std::size(cases) + 3; }));
    finish();
    id = 1;
    for (const Case& c : cases) EXPECT_EQ(m_outcomes.of(id++), (std::vector<std::optional<std::string>>{c.expected})) << c.path;
    EXPECT_EQ(m_server.hits("/ok"), 1) << "no redirect was followed";
    for (int64_t other : {100, 101, 102})
        EXPECT_EQ(m_outcomes.of(other), (std::vector<std::optional<std::string>>{std::nullopt})) << other;
}

TEST_F(TransferPoolTest, StopDuringASlowDownloadEndsTheWorkerWithoutCompletion) {
    // About 20 seconds of body, a piece every 100 ms.
    testsupport::ScriptedHttpsServer server([](const std::string&, int) {
        testsupport::ScriptedAnswer a;
        a.body = std::string(20000, 'x');
        a.chunkBytes = 100;
        a.chunkPauseMs = 100;
        return a;
    });
    start();
    request(1, server.url("/slow"));
    ASSERT_TRUE(waitUntil([&] { return server.hits("/slow") == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Stop can only return this early because the worker let go of the transfer.
    finish();
    EXPECT_EQ(server.answered(), 0) << "the server was still sending";
    EXPECT_EQ(m_outcomes.total(), 0u);
}

TEST_F(TransferPoolTest, ProxyAndCredentialsComeFromTheProxyCacheOnly) {
    testsupport::ConnectProxy proxy("tile user", "secret");
    KvGeoProxyCache::create();
    const ProxyAddress address{L"127.0.0.1", proxy.port(), ProxyKind::kHttp};
    KvGeoProxyCache::get()->setProxyForUrl(fromUtf8(m_server.url("/")), address);
    KvGeoProxyCache::get()->setCredentials(address, {L"tile user", L"secret"});
    m_server.answer("/via-proxy", tilepipeline::answer(200, "tunnelled"));
    // A server the cache knows no proxy for is reached directly, whatever the environment says.
    testsupport::ScriptedHttpsServer other([](const std::string&, int) {
        testsupport::ScriptedAnswer a;
        a.body = "direct";
        return a;
    });
    tilepipeline::ScopedEnv environmentProxy("https_proxy", "http://127.0.0.1:9");
    // Nor does the environment's exception list take a server off the proxy the cache names.
    tilepipeline::ScopedEnv environmentExceptions("no_proxy", "127.0.0.1");
    start();
    request(1, m_server.url("/via-proxy"));
    request(2, other.url("/direct"));
    ASSERT_TRUE(waitUntil([&] { return m_outcomes.total() == 2; }));
    finish();
    KvGeoProxyCache::destroy();
    EXPECT_EQ(m_outcomes.of(1)[0], "tunnelled");
    EXPECT_EQ(m_outcomes.of(2)[0], "direct");
    EXPECT_EQ(proxy.tunnels(), 1);
    ASSERT_FALSE(proxy.credentialsSeen().empty());
    EXPECT_EQ(proxy.credentialsSeen().back(), "tile user:secret");
}

TEST_F(TransferPoolTest, RequestsAfterTheIdleReleaseStillWork) {
    m_server.answer("/a", tilepipeline::answer(200, "first"));
    m_server.answer("/b", tilepipeline::answer(200, "second"));
    KvGeoHTTPTransferLimits limits;
    limits.idleReleaseMs = 10;
    start(limits);
    request(1, m_server.url("/a"));
    ASSERT_TRUE(waitUntil([&] { return m_outcomes.total() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    request(2, m_server.url("/b"));
    ASSERT_TRUE(waitUntil([&] { return m_outcomes.total() == 2; }));
    EXPECT_EQ(m_outcomes.of(1)[0], "first");
    EXPECT_EQ(m_outcomes.of(2)[0], "second");
}

TEST_F(TransferPoolTest, SilentEndlessAndOversizedAnswersFailWithinTheStallLimit) {
    tilepipeline::setSetting(L"NetworkTimeout", 1000u);
    // Accepts and never answers, not even the TLS handshake.
    testsupport::SilentServer silent;
    // Completes the handshake, then holds the answer far past the stall limit.
    m_server.answer("/held", tilepipeline::answer(200, "late").withDelay(60000));
    // Sends without end and without a length; announces more than a tile may be.
    testsupport::ScriptedHttpsServer scripted([](const std::string& path, int) {
        testsupport::ScriptedAnswer a;
        if (path == "/endless") a.endless = true;
        if (path == "/announced") a.body = std::string(tiles_settings::kMaxTileBytes + 1, 'a');
        if (path == "/whole") a.body = std::string(tiles_settings::kMaxTileBytes, 'w');
        return a;
    });
    const auto began = std::chrono::steady_clock::now();
    start();
    request(1, "https://127.0.0.1:" + std::to_string(silent.port()) + "/t");
    request(2, m_server.url("/held"));
    request(3, scripted.url("/endless"));
    request(4, scripted.url("/announced"));
    request(5, scripted.url("/whole"));
    // Far below the transfer time-out of ten minutes.
    ASSERT_TRUE(waitUntil([&] { return m_outcomes.total() == 5; }, 60000));
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(60));
    for (int64_t id : {1, 2, 3, 4})
        EXPECT_EQ(m_outcomes.of(id), (std::vector<std::optional<std::string>>{std::nullopt})) << id;
    const auto whole = m_outcomes.of(5);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_TRUE(whole[0] && whole[0]->size() == tiles_settings::kMaxTileBytes) << "a tile of exactly the cap passes";
    // The endless answer was cut at the cap, not read for as long as it lasted.
    EXPECT_LT(scripted.endlessBytes(), 64ll * 1024 * 1024);
    EXPECT_GE(silent.accepted(), 1);
}

TEST_F(TransferPoolTest, ARequestOnAConnectionTheServiceDroppedIsSentAgainOnAFreshOne) {
    // Every connection is kept alive after its answer and reset when the next request comes
    // on it, as when the service closes idle connections just as the client reuses them.
    testsupport::ScriptedHttpsServer server([](const std::string& path, int) {
        testsupport::ScriptedAnswer a;
        a.body = "tile " + path;
        a.keepAlive = true;
        return a;
    });
    start();
    // Many connections in the cache, all of them dead to the service once answered.
    constexpr int kFirst = 40;
    for (int64_t id = 1; id <= kFirst; ++id) request(id, server.url("/first/" + std::to_string(id)));
    ASSERT_TRUE(waitUntil([&] { return m_outcomes.total() == kFirst; }));
    for (int64_t id = 1; id <= kFirst; ++id) ASSERT_TRUE(m_outcomes.of(id)[0].has_value()) << id;
    for (int64_t id = 101; id <= 102; ++id) request(id, server.url("/again/" + std::to_string(id)));
    ASSERT_TRUE(waitUntil([&] { return m_outcomes.total() == kFirst + 2; }));
    finish();
    for (int64_t id = 101; id <= 102; ++id) {
        const auto calls = m_outcomes.of(id);
        ASSERT_EQ(calls.size(), 1u) << id;
        EXPECT_EQ(calls[0], "tile /again/" + std::to_string(id)) << id;
    }
    EXPECT_GE(server.dropped(), 1) << "the reused connections were met with resets";
}

TEST_F(TransferPoolTest, ANewPoolReusesTheConnectionsAnEarlierOneOpenedWithoutNewHandshakes) {
    m_server.setHandler([](const testsupport::SeenRequest& r) { return tilepipeline::answer(200, "tile " + r.path); });
    constexpr int64_t kTiles = 8;
    auto fetch = [&](int64_t firstId, testsupport::HttpsTestServer& server) {
        for (int64_t id = firstId; id < firstId + kTiles; ++id) request(id, server.url("/t/" + std::to_string(id)));
        return waitUntil([&] { return m_outcomes.total() == size_t(firstId - 1 + kTiles); });
    };
    const uint64_t before = KvGeoHTTPTransferPool::connectionsOpened();
    start();
    ASSERT_TRUE(fetch(1, m_server));
    finish();
    const uint64_t afterFirst = KvGeoHTTPTransferPool::connectionsOpened();
    EXPECT_GE(afterFirst - before, 1u);
    EXPECT_LE(afterFirst - before, uint64_t(kTiles));

    // Another pool, its own multi handle and transfers, the same server.
    start();
    ASSERT_TRUE(fetch(1 + kTiles, m_server));
    EXPECT_EQ(KvGeoHTTPTransferPool::connectionsOpened(), afterFirst) << "a second pool paid handshakes again";

    // A server none of them spoke to costs a handshake of its own.
    testsupport::HttpsTestServer other;
    other.setHandler([](const testsupport::SeenRequest& r) { return tilepipeline::answer(200, "other " + r.path); });
    ASSERT_TRUE(fetch(1 + 2 * kTiles, other));
    finish();
    EXPECT_GT(KvGeoHTTPTransferPool::connectionsOpened(), afterFirst);
    for (int64_t id = 1; id <= 3 * kTiles; ++id) {
        const auto calls = m_outcomes.of(id);
        ASSERT_EQ(calls.size(), 1u) << id;
        EXPECT_EQ(calls[0], std::string(id <= 2 * kTiles ? "tile" : "other") + " /t/" + std::to_string(id)) << id;
    }
}

TEST_F(TransferPoolTest, TwoPoolsAtOnceKeepTheirOwnIdsAndStoppingOneLeavesTheOtherRunning) {
    m_server.setHandler([this](const testsupport::SeenRequest& r) {
        if (r.path.rfind("/held/", 0) == 0) m_gate.pass();
        return tilepipeline::answer(200, "tile " + r.path);
    });
    auto first = std::make_unique<KvGeoHTTPTransferPool>();
    KvGeoHTTPTransferPool second;
    Outcomes ofFirst, ofSecond;
    // The same ids in both pools: each pool's completions get its own answers.
    auto request = [&](KvGeoHTTPTransferPool& pool, Outcomes& outcomes, int64_t id, const std::string& path) {
        pool.enqueue({{id, KvGeoHTTPTransferRequest{m_server.url(path), outcomes.recorder(id), 0}}});
    };
    for (int64_t id = 1; id <= 8; ++id) {
        request(*first, ofFirst, id, "/t/first/" + std::to_string(id));
        request(second, ofSecond, id, "/t/second/" + std::to_string(id));
    }
    ASSERT_TRUE(waitUntil([&] { return ofFirst.total() == 8 && ofSecond.total() == 8; }));
    for (int64_t id = 1; id <= 8; ++id) {
        EXPECT_EQ(ofFirst.of(id), (std::vector<std::optional<std::string>>{"tile /t/first/" + std::to_string(id)}));
        EXPECT_EQ(ofSecond.of(id), (std::vector<std::optional<std::string>>{"tile /t/second/" + std::to_string(id)}));
    }

    // The first pool's transfers are held by the server while the second pool's pass them by.
    for (int64_t id = 11; id <= 14; ++id) request(*first, ofFirst, id, "/held/" + std::to_string(id));
    ASSERT_TRUE(waitUntil([&] { return m_gate.arrived() == 4; }));
    for (int64_t id = 11; id <= 14; ++id) request(second, ofSecond, id, "/t/second/" + std::to_string(id));
    ASSERT_TRUE(waitUntil([&] { return ofSecond.total() == 12; }));
    // Gone with its transfers still running: nothing of it completes, then or later.
    first.reset();
    for (int64_t id = 21; id <= 28; ++id) request(second, ofSecond, id, "/t/second/" + std::to_string(id));
    ASSERT_TRUE(waitUntil([&] { return ofSecond.total() == 20; }));
    m_gate.open();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(ofFirst.total(), 8u);
    for (int64_t id = 11; id <= 28; ++id) {
        if (id > 14 && id < 21) continue;
        EXPECT_EQ(ofSecond.of(id), (std::vector<std::optional<std::string>>{"tile /t/second/" + std::to_string(id)}));
    }
}

TEST(TransferPoolBuffer, ATransferGivesAGrownBufferBack) {
    KvGeoHTTPTransfer transfer(1000, 1000);
    ASSERT_TRUE(transfer.isUsable());
    const unsigned first = transfer.stream()->getCapacity();
    const std::string tile(3 * 1024 * 1024, 't');
    ASSERT_EQ(transfer.stream()->appendData(tile.data(), static_cast<unsigned>(tile.size())), tile.size());
    transfer.shrink();
    EXPECT_EQ(transfer.stream()->getCapacity(), first);
    EXPECT_EQ(transfer.stream()->getSize(), 0u);
}

}  // namespace
