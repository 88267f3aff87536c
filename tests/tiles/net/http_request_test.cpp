// The blocking HTTP request against real loopback servers: bodies and statuses, refused
// authorities, protocols, time-outs, broken transfers.

#include <chrono>
#include <string>

#include "support/scripted_server.h"
#include "tiles/tile_test_env.h"
#include "tiles/net/http_request.h"
#include "tiles/core/tile_settings.h"

using namespace tiletest;
using testsupport::Answer;

namespace {

// Built from the size, since a body may contain zero bytes and the stream's block can extend past
// its data.
std::string bodyOf(KvGeoHTTPRequest& r) {
    KvGeoMemoryStream* b = r.responseBody();
    return std::string(b->getData(), b->getSize());
}

// Stops at the first step that fails, so false can mean a refused URL as well as a failed
// transfer.
bool get(KvGeoHTTPRequest& r, const std::string& url) {
    return r.setMethod(kHttpGet) && r.setUrl(fromUtf8(url)) && r.perform();
}

class HttpRequestTest : public TileTest {};

TEST_F(HttpRequestTest, StatusesAreTransfersAndBodiesArriveWhole) {
    testsupport::HttpsTestServer server;
    ASSERT_TRUE(server.running());
    std::string big(300000, 'x');
    // The scattered letters make a misplaced or repeated stretch show in the comparison, which a
    // run of equal bytes would hide.
    for (size_t i = 0; i < big.size(); i += 97) big[i] = static_cast<char>('a' + i % 26);
    server.answer("/big", Answer(200, big));
    server.answer("/err", Answer(500, "oops"));

    struct Case {
        std::string path;
        long status;
        std::wstring text;
    } cases[] = {{"/big", 200, L"200 - OK"}, {"/nothing", 404, L"404 - Not found"}, {"/err", 500, L"500 - Internal server error"}};
    for (const auto& c : cases) {
        KvGeoHTTPRequest r;
        ASSERT_EQ(r.state(), kRequestReady);
        // A 404 or a 500 also returns true and ends as done: success means that an answer arrived,
        // and the caller has to read responseCode to judge it.
        EXPECT_TRUE(get(r, server.url(c.path))) << r.errorText();
        EXPECT_EQ(r.state(), kRequestDone);
        EXPECT_EQ(r.responseCode(), c.status);
        EXPECT_EQ(r.statusText(), c.text);
        if (c.path == "/big") {
            EXPECT_EQ(bodyOf(r), big);
        }
        // A performed request is not performed again.
        EXPECT_FALSE(r.perform());
        EXPECT_EQ(r.state(), kRequestDone);
    }
    // One hit after two calls of perform: the second ended before it reached the server.
    EXPECT_EQ(server.hits("/big"), 1);
    // No system proxy: nothing is cached and nobody is asked.
    ProxyAddress p;
    EXPECT_FALSE(KvGeoProxyCache::get()->findProxyForUrl(fromUtf8(server.url("/big")), p));
    EXPECT_TRUE(platform::credentialsPromptLog().empty());
}

TEST_F(HttpRequestTest, MethodsAndHeaders) {
    testsupport::HttpsTestServer server;
    KvGeoHTTPRequest bad;
    // A refused value leaves the method before it in place, first the default GET and later the
    // POST.
    EXPECT_FALSE(bad.setMethod(static_cast<KvGeoHTTPMethod>(2)));
    EXPECT_EQ(bad.method(), kHttpGet);
    EXPECT_TRUE(bad.setMethod(kHttpPost));
    EXPECT_FALSE(bad.setMethod(static_cast<KvGeoHTTPMethod>(2)));
    EXPECT_EQ(bad.method(), kHttpPost);

    for (KvGeoHTTPMethod m : {kHttpPost, kHttpPut}) {
        KvGeoHTTPRequest r;
        ASSERT_TRUE(r.setMethod(m));
        ASSERT_TRUE(r.setHeaders({L"X-Mappix: one"}));
        ASSERT_TRUE(r.setHeaders({L"X-Other: two"}));
        ASSERT_TRUE(r.setUrl(fromUtf8(server.url("/m"))));
        // Without a body of its own, neither method may wait on standard input.
        EXPECT_TRUE(r.perform()) << r.errorText();
        // The path has no answer registered, so the 404 shows that the request made the whole
        // trip.
        EXPECT_EQ(r.responseCode(), 404);
    }
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[1].method, "PUT");
}

TEST_F(HttpRequestTest, PeersMustChainToTheConfiguredAuthority) {
    auto otherCa = tlsid::CertificateAuthority::create("Somebody Else");
    ASSERT_TRUE(otherCa);
    testsupport::HttpsTestServer stranger({otherCa.get()});
    ASSERT_TRUE(stranger.running());
    stranger.answer("/", Answer(200, "should not be read"));
    KvGeoHTTPRequest r;
    EXPECT_FALSE(get(r, stranger.url("/")));
    EXPECT_EQ(r.state(), kRequestFailed);
    // The handshake fails before there is any HTTP status, so the code stays 0. The absence of
    // hits shows that the request itself was not delivered.
    EXPECT_EQ(r.responseCode(), 0);
    EXPECT_EQ(r.statusText(), L"0 - Invalid");
    EXPECT_EQ(stranger.hits("/"), 0);

    // The right authority, but a certificate for another name.
    testsupport::HttpsTestServer misnamed({nullptr, 4, false});
    misnamed.answer("/", Answer(200, "ok"));
    KvGeoHTTPRequest wrongName;
    EXPECT_FALSE(get(wrongName, misnamed.url("/")));
    EXPECT_EQ(misnamed.hits("/"), 0);

    // A server with the right authority and name succeeds, which ties the two failures above to
    // those checks rather than to the setup.
    testsupport::HttpsTestServer server;
    server.answer("/", Answer(200, "ok"));
    KvGeoHTTPRequest right;
    EXPECT_TRUE(get(right, server.url("/"))) << right.errorText();
    // Without the setting only the system's authorities count, and they do not know ours.
    platform::registryDeleteValue(platform::RegistryHive::kMachine, kvHostProductRegistryKey(),
                                  L"CertificateAuthorityBundle");
    // Only the registry value has changed since the success above, so a new request must go by the
    // current setting and not by one kept from earlier.
    KvGeoHTTPRequest systemOnly;
    EXPECT_FALSE(get(systemOnly, server.url("/")));
}

TEST_F(HttpRequestTest, RedirectsStayOnHttpAndHttps) {
    testsupport::HttpsTestServer server;
    server.answer("/final", Answer(200, "arrived"));
    server.answer("/to-https", Answer(302, "").withHeader("Location", server.url("/final")));
    server.answer("/to-file", Answer(302, "").withHeader("Location", "file:///etc/passwd"));
    server.answer("/to-ftp", Answer(302, "").withHeader("Location", "ftp://127.0.0.1/x"));
    testsupport::HttpsTestServer plain({nullptr, 4, true, false});
    plain.answer("/p", Answer(200, "plain"));
    server.answer("/to-http", Answer(302, "").withHeader("Location", plain.url("/p")));
    KvGeoHTTPRequest ok;
    EXPECT_TRUE(get(ok, server.url("/to-https")));
    EXPECT_EQ(bodyOf(ok), "arrived");
    // Going down from https to http is followed as well: the scheme has to be one of the two, not
    // the same as before.
    KvGeoHTTPRequest toHttp;
    EXPECT_TRUE(get(toHttp, server.url("/to-http"))) << toHttp.errorText();
    EXPECT_EQ(bodyOf(toHttp), "plain");
    // The redirecting answer itself arrives, yet the request ends as failed and not as done with a
    // 302.
    for (const char* path : {"/to-file", "/to-ftp"}) {
        KvGeoHTTPRequest r;
        EXPECT_FALSE(get(r, server.url(path))) << path;
        EXPECT_EQ(r.state(), kRequestFailed);
    }
    // The limit covers the first URL too. The helper returns false whether setUrl or perform
    // refuses it.
    KvGeoHTTPRequest direct;
    EXPECT_FALSE(get(direct, "file:///etc/hostname"));
}

TEST_F(HttpRequestTest, SilentAndStalledServersEndWithinTheTimeout) {
    // 300 is below the accepted range and counts as 1000 ms, still far less than the 60000 ms
    // delay used below.
    setSetting(L"NetworkTimeout", 300u);
    // Accepts and never answers, not even the TLS handshake.
    testsupport::SilentServer silent;
    KvGeoHTTPRequest r;
    EXPECT_FALSE(get(r, "https://127.0.0.1:" + std::to_string(silent.port()) + "/"));
    EXPECT_EQ(r.state(), kRequestFailed);
    // Shows that the time went on waiting for a connected peer and that the connection was not
    // simply refused.
    EXPECT_GE(silent.accepted(), 1);

    // Completes the handshake, then holds the answer far past the stall limit.
    testsupport::HttpsTestServer server;
    server.answer("/slow", Answer(200, "late").withDelay(60000));
    KvGeoHTTPRequest slow;
    EXPECT_FALSE(get(slow, server.url("/slow")));
    EXPECT_EQ(slow.state(), kRequestFailed);
}

TEST_F(HttpRequestTest, ABodyCutShortIsAFailure) {
    testsupport::HttpsTestServer server;
    // The reset comes after 1000 of the 5000 bytes. The status is 200, but a partial body must not
    // pass for a whole one.
    server.answer("/cut", Answer(200, std::string(5000, 'z')).withReset(1000));
    KvGeoHTTPRequest r;
    EXPECT_FALSE(get(r, server.url("/cut")));
    EXPECT_EQ(r.state(), kRequestFailed);
    // A single hit: the broken transfer is not repeated on its own.
    EXPECT_EQ(server.hits("/cut"), 1);
}

TEST_F(HttpRequestTest, TimeOutSettingsAreTakenInsideASaneRange) {
    // 0xFFFFFFFF ms must not mean "for ever" against a service that accepts and never answers.
    struct Case {
        // A stored 0 gives the defaults, 16000 and 8000 ms; anything else is brought into 1000 to
        // 120000. The largest value has to be compared as unsigned: taken as a signed -1 it would
        // end at the lower bound instead of the upper.
        uint32_t stored;
        uint32_t network, provider;
    } cases[] = {
        {0, 16000, 8000}, {1, 1000, 1000}, {300, 1000, 1000}, {5000, 5000, 5000}, {120000, 120000, 120000},
        {120001, 120000, 120000}, {4294967295u, 120000, 120000},
    };
    // Nothing has been stored by this test yet, and the results match those for a stored 0.
    EXPECT_EQ(tiles_settings::networkTimeoutMs(), 16000u);
    EXPECT_EQ(tiles_settings::providerTimeoutMs(), 8000u);
    for (const Case& c : cases) {
        setSetting(L"NetworkTimeout", c.stored);
        setSetting(L"ProviderTimeout", c.stored);
        EXPECT_EQ(tiles_settings::networkTimeoutMs(), c.network) << c.stored;
        EXPECT_EQ(tiles_settings::providerTimeoutMs(), c.provider) << c.stored;
    }
}

TEST_F(HttpRequestTest, ADeadlineEndsATrickleAndACapEndsAnEndlessBody) {
    testsupport::ScriptedHttpsServer server([](const std::string& path, int) {
        testsupport::ScriptedAnswer a;
        a.body = std::string(400, 't');
        // One byte every 500 ms makes the 400 bytes last about 200 seconds. Data keeps coming, so
        // a limit on silence would not end this transfer; a limit on the whole request does.
        if (path == "/trickle") {
            a.chunkBytes = 1;
            a.chunkPauseMs = 500;
        }
        if (path == "/endless") a.endless = true;
        return a;
    });
    const auto began = std::chrono::steady_clock::now();
    KvGeoHTTPRequest trickle;
    ASSERT_TRUE(trickle.setTimeout(1500));
    EXPECT_FALSE(get(trickle, server.url("/trickle")));
    EXPECT_EQ(trickle.state(), kRequestFailed);
    // Well above the 1500 ms asked for, to allow for a slow machine, and well below the full 200
    // seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(30));

    KvGeoHTTPRequest endless;
    ASSERT_TRUE(endless.setMaxBodyBytes(1 << 20));
    EXPECT_FALSE(get(endless, server.url("/endless")));
    EXPECT_LE(endless.responseBody()->getSize(), 1u << 20);
    // Looser than the 1 MiB cap on what is stored, because the server also counts bytes that were
    // sent but still in socket buffers when the client gave up.
    EXPECT_LT(server.endlessBytes(), 64ll * 1024 * 1024);

    // Announced past the cap; exactly at it.
    KvGeoHTTPRequest announced, exact;
    // The cap is inclusive: 399 refuses the 400-byte body and 400 takes it whole. The handler has
    // no special case for this path, so it sends the plain body at once.
    ASSERT_TRUE(announced.setMaxBodyBytes(399));
    EXPECT_FALSE(get(announced, server.url("/big")));
    ASSERT_TRUE(exact.setMaxBodyBytes(400));
    EXPECT_TRUE(get(exact, server.url("/big"))) << exact.errorText();
    EXPECT_EQ(bodyOf(exact), std::string(400, 't'));
    EXPECT_TRUE(exact.answeredOverHttps());
}

TEST(HttpRequestWrite, MissingPartsStopTheTransfer) {
    KvGeoMemoryStream s(0);
    char bytes[3] = {'a', 'b', 'c'};
    // libcurl ends a transfer when the callback returns another number than the bytes offered.
    // Here 1 × 3 are offered, so 3 means all were taken and 0 stops it; the two null cases must
    // return before they touch the missing part.
    EXPECT_EQ(KvGeoHTTPRequest::writeCallback(nullptr, 1, 3, &s), 0u);
    EXPECT_EQ(KvGeoHTTPRequest::writeCallback(bytes, 1, 3, nullptr), 0u);
    EXPECT_EQ(KvGeoHTTPRequest::writeCallback(bytes, 1, 3, &s), 3u);
    EXPECT_EQ(s.getSize(), 3u);
}

}  // namespace
