// Proxies: URL prefixes and the cache, the system's proxy, the host's credential store, the
// prompt, and the credential flow of a request through a proxy that demands them.

#include <string>

#include "tiles/tile_test_env.h"
#include "tiles/net/http_request.h"

using namespace tiletest;
using testsupport::Answer;

namespace {

TEST(ProxyCache, UrlPrefix) {
    struct Case {
        const wchar_t* url;
        const wchar_t* prefix;
    } cases[] = {
        {L"https://t0.example.com/tiles/a0.jpeg?g=1", L"https://t0.example.com"},
        {L"https://t0.example.com?x=1", L"https://t0.example.com"},
        {L"https://t0.example.com#frag", L"https://t0.example.com"},
        {L"https://t0.example.com", L"https://t0.example.com"},
        {L"http://127.0.0.1:8443/a/b", L"http://127.0.0.1:8443"},
        {L"host.example/path", L"host.example"},
        {L"", L""},
    };
    for (const auto& c : cases) EXPECT_EQ(KvGeoProxyCache::urlPrefix(c.url), c.prefix) << c.url;
}

TEST(ProxyCache, EntriesPerServerAndKnownProxies) {
    KvGeoProxyCache::create();
    KvGeoProxyCache* cache = KvGeoProxyCache::get();
    ASSERT_NE(cache, nullptr);
    const ProxyAddress a{L"proxy.lan", 3128}, b{L"other.lan", 8080}, c{L"creds.lan", 1};
    cache->setProxyForUrl(L"https://t0.example.com/one", a);
    ProxyAddress out;
    ASSERT_TRUE(cache->findProxyForUrl(L"https://t0.example.com/two?q", out));
    EXPECT_EQ(out, a);
    EXPECT_FALSE(cache->findProxyForUrl(L"http://t0.example.com/one", out));
    EXPECT_FALSE(cache->findProxyForUrl(L"https://T0.example.com/one", out));
    cache->setProxyForUrl(L"https://t0.example.com/three", b);  // replaces
    ASSERT_TRUE(cache->findProxyForUrl(L"https://t0.example.com", out));
    EXPECT_EQ(out, b);

    cache->setCredentials(c, {L"u", L"p"});
    ProxyCredentials creds;
    EXPECT_TRUE(cache->findCredentials(c, creds));
    EXPECT_EQ(creds.user, L"u");
    EXPECT_TRUE(cache->isKnownProxy(c));   // credentials, no URL
    EXPECT_TRUE(cache->isKnownProxy(b));   // a URL, no credentials
    EXPECT_FALSE(cache->isKnownProxy(a));  // replaced, so no longer used
    EXPECT_FALSE(cache->isKnownProxy({L"proxy.lan", 3129}));
    KvGeoProxyCache::destroy();
    EXPECT_EQ(KvGeoProxyCache::get(), nullptr);
}

class ProxyTest : public TileTest {};

TEST_F(ProxyTest, SystemProxyFromTheEnvironment) {
    const KvString url = L"https://127.0.0.1:9/x";
    EXPECT_TRUE(getSystemProxies(url).empty());
    {
        ScopedEnv env("https_proxy", "http://127.0.0.1:3128");
        auto proxies = getSystemProxies(url);
        ASSERT_EQ(proxies.size(), 1u);
        EXPECT_EQ(proxies[0].host, L"127.0.0.1");
        EXPECT_EQ(proxies[0].port, 3128);
        EXPECT_EQ(proxies[0].kind, ProxyKind::kHttp);
    }
    {
        ScopedEnv env("https_proxy", "socks5://127.0.0.1:1080");
        auto proxies = getSystemProxies(url);
        ASSERT_EQ(proxies.size(), 1u);
        EXPECT_EQ(proxies[0].kind, ProxyKind::kSocks5);
        EXPECT_EQ(proxies[0].port, 1080);
    }
}

TEST_F(ProxyTest, HostStoreThroughTheDynamicLinker) {
    const ProxyAddress p{L"store.lan", 4242};
    ProxyCredentials out{L"untouched", L""};
    EXPECT_FALSE(getProxyCredentialsFromHost(p, out));
    EXPECT_EQ(out.user, L"untouched");
    EXPECT_TRUE(storeProxyCredentialsInHost(p, {L"carol", L"pa55"}));
    ASSERT_TRUE(getProxyCredentialsFromHost(p, out));
    EXPECT_EQ(out.user, L"carol");
    EXPECT_EQ(out.password, L"pa55");

    ASSERT_TRUE(kvrxUnloadModule(L"KvQuillon.pgx", false));
    EXPECT_FALSE(getProxyCredentialsFromHost(p, out));
    EXPECT_FALSE(storeProxyCredentialsInHost(p, {L"x", L"y"}));
}

TEST_F(ProxyTest, PromptShowsTheProxyAndCancelLeavesTheAnswerAlone) {
    const ProxyAddress p{L"10.1.2.3", 8080};
    platform::queueCredentialsAnswer(cancelled());
    ProxyCredentials out{L"before", L"before"};
    EXPECT_FALSE(promptForProxyCredentials(p, out));
    EXPECT_EQ(out.user, L"before");
    EXPECT_EQ(out.password, L"before");

    platform::queueCredentialsAnswer(typed(L"dave", L"s3cret"));
    ASSERT_TRUE(promptForProxyCredentials(p, out));
    EXPECT_EQ(out.user, L"dave");
    EXPECT_EQ(out.password, L"s3cret");

    auto log = platform::credentialsPromptLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].caption, L"Authentication Required");
    EXPECT_EQ(log[0].message, L"The server 10.1.2.3:8080 requires a username and password.");
    EXPECT_EQ(log[0].target, L"10.1.2.3");
    EXPECT_EQ(log[0].flags, 0x40082u);
    EXPECT_EQ(log[0].initialUser, L"");
    EXPECT_EQ(log[0].parent, kdsw_drxlMainWnd());
    // Unattended, with nothing queued and no handler, the prompt is cancelled.
    EXPECT_FALSE(promptForProxyCredentials(p, out));
}

// A loopback server reached through a proxy named by https_proxy.
class ProxyFlowTest : public TileTest {
protected:
    void SetUp() override {
        TileTest::SetUp();
        m_server.answer("/tile", Answer(200, "tile bytes"));
    }

    std::unique_ptr<ScopedEnv> useProxy(const testsupport::ConnectProxy& proxy, const char* scheme = "http") {
        return std::make_unique<ScopedEnv>("https_proxy", std::string(scheme) + "://127.0.0.1:" +
                                                              std::to_string(proxy.port()));
    }
    ProxyAddress addressOf(const testsupport::ConnectProxy& proxy, ProxyKind kind = ProxyKind::kHttp) {
        return {L"127.0.0.1", proxy.port(), kind};
    }
    bool fetch(KvGeoHTTPRequest& r) {
        return r.setMethod(kHttpGet) && r.setUrl(fromUtf8(m_server.url("/tile"))) && r.perform();
    }
    KvGeoProxyCache& cache() { return *KvGeoProxyCache::get(); }

    testsupport::HttpsTestServer m_server;
};

TEST_F(ProxyFlowTest, OpenProxyIsRememberedWithoutCredentials) {
    testsupport::ConnectProxy proxy;
    auto env = useProxy(proxy);
    KvGeoHTTPRequest r;
    ASSERT_TRUE(fetch(r)) << r.errorText();
    EXPECT_EQ(r.responseCode(), 200);
    EXPECT_EQ(proxy.tunnels(), 1);
    ProxyAddress out;
    ASSERT_TRUE(cache().findProxyForUrl(fromUtf8(m_server.url("/other")), out));
    EXPECT_EQ(out, addressOf(proxy));
    ProxyCredentials creds;
    EXPECT_FALSE(cache().findCredentials(addressOf(proxy), creds));
    EXPECT_TRUE(platform::credentialsPromptLog().empty());
}

TEST_F(ProxyFlowTest, SocksProxyIsSpokenToAsSocks) {
    testsupport::ConnectProxy proxy;
    auto env = useProxy(proxy, "socks5");
    KvGeoHTTPRequest r;
    ASSERT_TRUE(fetch(r)) << r.errorText();
    EXPECT_EQ(r.responseCode(), 200);
    EXPECT_EQ(proxy.socksAttempts(), 1);
    EXPECT_EQ(proxy.tunnels(), 1);
}

TEST_F(ProxyFlowTest, StoredCredentialsTwiceThenThePromptAndTheAnswerIsKept) {
    testsupport::ConnectProxy proxy("alice", "right");
    auto env = useProxy(proxy);
    ASSERT_TRUE(storeProxyCredentialsInHost(addressOf(proxy), {L"alice", L"stale"}));
    platform::queueCredentialsAnswer(typed(L"alice", L"right"));

    KvGeoHTTPRequest r;
    ASSERT_TRUE(fetch(r)) << r.errorText();
    EXPECT_EQ(r.responseCode(), 200);
    EXPECT_EQ(platform::credentialsPromptLog().size(), 1u);
    const std::vector<std::string> seen = proxy.credentialsSeen();
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[0], "alice:stale");
    EXPECT_EQ(seen[1], "alice:stale");
    EXPECT_EQ(seen[2], "alice:right");

    ProxyCredentials stored, cached;
    ASSERT_TRUE(getProxyCredentialsFromHost(addressOf(proxy), stored));
    EXPECT_EQ(stored.password, L"right");
    ASSERT_TRUE(cache().findCredentials(addressOf(proxy), cached));
    EXPECT_EQ(cached.password, L"right");
    ProxyAddress out;
    EXPECT_TRUE(cache().findProxyForUrl(fromUtf8(m_server.url("/")), out));

    // The next request takes the stored credentials and asks nobody.
    KvGeoHTTPRequest again;
    ASSERT_TRUE(fetch(again));
    EXPECT_EQ(platform::credentialsPromptLog().size(), 1u);
}

TEST_F(ProxyFlowTest, CachedCredentialsOnceThenThePrompt) {
    testsupport::ConnectProxy proxy("bob", "right");
    auto env = useProxy(proxy);
    cache().setCredentials(addressOf(proxy), {L"bob", L"stale"});
    // Typed credentials that fail twice bring the prompt back.
    platform::queueCredentialsAnswer(typed(L"bob", L"typo"));
    platform::queueCredentialsAnswer(typed(L"bob", L"right"));

    KvGeoHTTPRequest r;
    ASSERT_TRUE(fetch(r)) << r.errorText();
    EXPECT_EQ(platform::credentialsPromptLog().size(), 2u);
    const std::vector<std::string> seen = proxy.credentialsSeen();
    const std::vector<std::string> expected = {"bob:stale", "bob:typo", "bob:typo", "bob:right"};
    EXPECT_EQ(seen, expected);
}

TEST_F(ProxyFlowTest, CancelledPromptFailsAndStoresNothing) {
    testsupport::ConnectProxy proxy("erin", "right");
    auto env = useProxy(proxy);
    platform::queueCredentialsAnswer(cancelled());

    KvGeoHTTPRequest r;
    EXPECT_FALSE(fetch(r));
    EXPECT_EQ(r.state(), kRequestFailed);
    EXPECT_EQ(platform::credentialsPromptLog().size(), 1u);
    EXPECT_EQ(proxy.tunnels(), 0);
    ProxyCredentials creds;
    EXPECT_FALSE(getProxyCredentialsFromHost(addressOf(proxy), creds));
    EXPECT_FALSE(cache().findCredentials(addressOf(proxy), creds));
    ProxyAddress out;
    EXPECT_FALSE(cache().findProxyForUrl(fromUtf8(m_server.url("/")), out));
    EXPECT_EQ(m_server.hits("/tile"), 0);
}

}  // namespace
