// Map providers against a loopback metadata service: parsing per map type, tile URL rotation,
// answers that are not metadata, the probe through a proxy, the logo; and a provider built
// against the sample imagery service.

#include <cairo.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "draxel/image_services.h"
#include "imagery_service.h"
#include "tiles/tile_test_env.h"
#include "tiles/net/http_request.h"
#include "tiles/providers/imagery_map_provider.h"
#include "tiles/providers/map_provider_registry.h"
#include "tiles/core/tile_settings.h"
#include "support/scripted_server.h"

using namespace tiletest;
using testsupport::Answer;

namespace {

// Databases appear here only as identities: four distinct addresses with no database behind them,
// so n must be 0 to 3 and nothing may read through the pointer. The storage is static, so the same
// n gives the same address in every call and finds the provider made earlier.
const KvDbDatabase* fakeDatabase(int n) {
    static int storage[4];
    return reinterpret_cast<const KvDbDatabase*>(&storage[n]);
}

// Cairo may call this several times for one PNG, so the bytes are appended to the string rather
// than assigned.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// An opaque PNG of the size, red at the top-left pixel, blue elsewhere.
std::string makePng(int width, int height) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 1, 0, 0);
    // The rectangle covers exactly one pixel and lies on whole coordinates, so no blended edge
    // spills into the blue.
    cairo_rectangle(cr, 0, 0, 1, 1);
    cairo_fill(cr);
    cairo_destroy(cr);
    std::string png;
    cairo_surface_write_to_png_stream(s, &appendBytes, &png);
    cairo_surface_destroy(s);
    return png;
}

// The metadata document of the service, with the given tile template and subdomains.
std::string metadata(const std::string& origin, const std::string& imageUrl, const std::string& subdomains) {
    // The subdomains are pasted in as raw JSON, which lets a test pass an object or an empty list
    // where a list of names is expected. Some provider entries are malformed: a box of three
    // numbers, a numeric attribution and one without coverageAreas, which the parser must skip
    // without losing the sound ones.
    return R"({"brandLogoUri":")" + origin + R"(/logo.png","statusCode":200,"resourceSets":[{"resources":[{)"
           R"("imageUrl":")" + imageUrl + R"(","imageUrlSubdomains":)" + subdomains +
           R"(,"ImageWidth":256,"zoomMin":1,"zoomMax":21,"imageryProviders":[)"
           R"({"attribution":"\u00a9 Sample Imagery","coverageAreas":[)"
           R"({"bbox":[10,20,30,40],"zoomMax":19,"zoomMin":3},{"bbox":[1,2,3],"zoomMax":5,"zoomMin":1}]},)"
           R"({"attribution":"Everywhere","coverageAreas":[]},)"
           R"({"attribution":42,"coverageAreas":[]},)"
           R"({"attribution":"No areas"}]}]}]})";
}

class MapProviderTest : public TileTest {
protected:
    void SetUp() override {
        TileTest::SetUp();
        // Settings come before any provider is asked for, because the registry needs host and key
        // to make one. The key holds & and =, so it survives the query string only if it is
        // escaped.
        setSetting(L"ImageryMetadataHost", fromUtf8(m_server.hostPort()));
        setSetting(L"MapProviderKey_imagery", L"k3y&x=1");
        // The path's last part is echoed into the tile template, so a test can see from a tile URL
        // which imagery set was asked for. The rest, tiles and logo included, gets 404 unless a
        // test gives the path an answer of its own.
        m_server.setHandler([this](const testsupport::SeenRequest& r) {
            const std::string prefix = "/REST/v1/Imagery/Metadata/";
            if (r.path.rfind(prefix, 0) != 0) return Answer(404, "");
            return Answer(200, metadata(m_server.url(""),
                                        m_server.url("/tiles/{subdomain}/" + r.path.substr(prefix.size()) +
                                                     "/{quadkey}.jpeg?mkt={culture}"),
                                        R"(["a","b",7,"c"])"));
        });
        KvGeoMapProviderRegistry::create();
    }
    void TearDown() override {
        KvGeoMapProviderRegistry::destroy();
        TileTest::TearDown();
    }
    // The first call for a database and type fetches metadata and waits for the server; later
    // calls return the same object. Null means that no provider could be made.
    KvGeoMapProvider* provider(KvGeoMapType type, int db = 0) {
        return KvGeoMapProviderRegistry::get()->getProvider(fakeDatabase(db), type);
    }

    testsupport::HttpsTestServer m_server;
};

TEST_F(MapProviderTest, MetadataOfEachMapType) {
    struct Case {
        KvGeoMapType type;
        const char* set;
    } cases[] = {{kAerial, "Aerial"}, {kRoad, "Road"}, {kHybrid, "AerialWithLabels"}};
    for (const auto& c : cases) {
        KvGeoMapProvider* p = provider(c.type);
        ASSERT_NE(p, nullptr) << c.set;
        EXPECT_EQ(p->mapType(), c.type);
        EXPECT_EQ(p->metadataStatus(), 200);
        // Here {culture} is already replaced and n=z appended, while {subdomain} and {quadkey}
        // stay open until tileUrl() fills them in.
        EXPECT_EQ(p->urlTemplate(),
                  m_server.url(std::string("/tiles/{subdomain}/") + c.set + "/{quadkey}.jpeg?mkt=en-us&n=z"));
        EXPECT_EQ(p->subdomains(), (std::vector<std::string>{"a", "b", "c"}));
        EXPECT_EQ(p->imageWidth(), 256u);
        EXPECT_EQ(p->minZoom(), 1u);
        EXPECT_EQ(p->maxZoom(), 21u);
        EXPECT_EQ(p->imageFormat(), 1);
        EXPECT_EQ(p->logoUrl(), m_server.url("/logo.png"));
        EXPECT_EQ(p->key(), "k3y&x=1");

        const auto& attributions = p->attributions();
        // Two of the four entries remain: the numeric attribution and the one without
        // coverageAreas are gone, while an empty list of areas is accepted.
        ASSERT_EQ(attributions.size(), 2u);
        EXPECT_EQ(attributions[0].text, L"\u00a9 Sample Imagery");
        ASSERT_EQ(attributions[0].coverageAreas.size(), 1u);  // the 3-number box is dropped
        const KvGeoCoverageArea& area = attributions[0].coverageAreas[0];
        // A box lists south, west, north, east, so [10,20,30,40] spans latitude 10 to 30 and
        // longitude 20 to 40.
        EXPECT_EQ(area.westLongitude, 20);
        EXPECT_EQ(area.southLatitude, 10);
        EXPECT_EQ(area.eastLongitude, 40);
        EXPECT_EQ(area.northLatitude, 30);
        EXPECT_EQ(area.maxZoom, 19);
        EXPECT_EQ(area.minZoom, 3);
        EXPECT_EQ(attributions[1].text, L"Everywhere");
        EXPECT_TRUE(attributions[1].coverageAreas.empty());

        EXPECT_EQ(p->clampLevel(25), 21u);
        EXPECT_EQ(p->clampLevel(0), 1u);
        EXPECT_EQ(p->clampLevel(12), 12u);
        EXPECT_EQ(provider(c.type), p);  // made once
    }
    const auto requests = m_server.requests();
    // One metadata request per type and nothing else: neither the repeated provider() calls nor
    // the probes reached the server.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].path, "/REST/v1/Imagery/Metadata/Aerial");
    // The key arrives whole, as one parameter.
    EXPECT_EQ(requests[0].params.find("key")->second, "k3y&x=1");
    EXPECT_EQ(requests[0].params.count("x"), 0u);
    EXPECT_EQ(requests[0].params.find("format")->second, "jpeg");
    EXPECT_EQ(requests[0].params.find("include")->second, "ImageryProviders");
    EXPECT_EQ(requests[0].params.find("output")->second, "json");
}

TEST_F(MapProviderTest, TileUrlsRotateOverTheServers) {
    KvGeoMapProvider* p = provider(kAerial);
    ASSERT_NE(p, nullptr);
    const KvGeoTileKey key(kAerial, KvGeoQuadKey("0213"));
    const std::string base = m_server.url("/tiles/");
    // The probe used each server once and left the rotation where it began.
    EXPECT_EQ(p->tileUrl(key), base + "b/Aerial/0213.jpeg?mkt=en-us&n=z");
    EXPECT_EQ(p->tileUrl(KvGeoTileKey(kRoad, KvGeoQuadKey("0"))), "");  // another type: no advance
    EXPECT_EQ(p->tileUrl(key), base + "c/Aerial/0213.jpeg?mkt=en-us&n=z");
    EXPECT_EQ(p->tileUrl(key), base + "a/Aerial/0213.jpeg?mkt=en-us&n=z");
    EXPECT_EQ(p->tileUrl(key), base + "b/Aerial/0213.jpeg?mkt=en-us&n=z");

    // Workers and the main thread may ask at once; every answer is one of the servers.
    std::vector<std::thread> threads;
    // The threads share one provider, and 4 x 500 calls must all give a URL; which server each one
    // names is not checked, since the order is not fixed.
    std::atomic<int> bad{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i)
                if (p->tileUrl(key).empty()) ++bad;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(bad.load(), 0);
}

// The metadata is accepted in all four cases, so a provider exists but cannot build a tile URL.
// Two templates lack a token, one subdomain list is empty and one is an object instead of a list;
// tileUrl() answers each with an empty string.
TEST_F(MapProviderTest, TemplatesWithoutTokensOrServersGiveNoUrls) {
    struct Case {
        std::string imageUrl;
        std::string subdomains;
    } cases[] = {
        {m_server.url("/tiles/{quadkey}.jpeg?x=1"), R"(["a"])"},
        {m_server.url("/tiles/{subdomain}.jpeg?x=1"), R"(["a"])"},
        {m_server.url("/tiles/{subdomain}/{quadkey}.jpeg?x=1"), "[]"},
        {m_server.url("/tiles/{subdomain}/{quadkey}.jpeg?x=1"), R"({"first":"a","second":"b"})"},
    };
    for (const auto& c : cases) {
        m_server.answer("/REST/v1/Imagery/Metadata/Road", Answer(200, metadata(m_server.url(""), c.imageUrl, c.subdomains)));
        // Made directly instead of through the registry, which would hand back the provider kept
        // from the previous case.
        KvGeoImageryMapProvider p;
        p.setKey("k");
        ASSERT_TRUE(p.initialize(kRoad));
        EXPECT_EQ(p.tileUrl(KvGeoTileKey(kRoad, KvGeoQuadKey("1"))), "") << c.imageUrl;
    }
}

// Status 401 stands for a 200 answer whose body is no JSON, as well as for a real 401. Valid JSON
// without a usable resource keeps its 200, so a caller cannot take the status alone as success;
// the result of initialize() decides.
TEST_F(MapProviderTest, AnswersThatAreNotMetadataGiveNoProviderAndAreAskedAgain) {
    const std::string path = "/REST/v1/Imagery/Metadata/Aerial";
    struct Case {
        Answer answer;
        int status;
    } cases[] = {
        {Answer(200, "<html>not json</html>", "text/html"), 401},
        {Answer(200, ""), 401},
        {Answer(401, R"({"statusCode":401})"), 401},
        {Answer(500, "down"), 500},
        {Answer(200, R"({"resourceSets":[]})"), 200},
        {Answer(200, R"({"resourceSets":[{"resources":[{"imageWidth":256}]}]})"), 200},
    };
    int expectedHits = 0;
    for (const auto& c : cases) {
        m_server.answer(path, c.answer);
        EXPECT_EQ(provider(kAerial), nullptr) << c.answer.body;
        EXPECT_EQ(provider(kAerial), nullptr);
        // Both calls reached the server, as a failed provider is not kept. The direct one below
        // adds a third request, counted for the next round.
        expectedHits += 2;
        EXPECT_EQ(m_server.hits(path), expectedHits);

        KvGeoImageryMapProvider direct;
        direct.setKey("k");
        EXPECT_FALSE(direct.initialize(kAerial));
        ++expectedHits;
        EXPECT_EQ(direct.metadataStatus(), c.status) << c.answer.body;
        EXPECT_EQ(direct.mapType(), kOff);
    }
}

TEST_F(MapProviderTest, NoKeyNoHostNoDatabaseNoProvider) {
    EXPECT_EQ(KvGeoMapProviderRegistry::get()->getProvider(nullptr, kAerial), nullptr);
    setSetting(L"MapProviderKey_imagery", L"");
    EXPECT_EQ(provider(kAerial), nullptr);
    setSetting(L"MapProviderKey_imagery", L"k");
    // The setting must be a plain host and port: an empty one, one with a path and query and one
    // with a user name each give no provider.
    for (const wchar_t* host : {L"", L"127.0.0.1:1/evil?", L"user@127.0.0.1"}) {
        setSetting(L"ImageryMetadataHost", host);
        EXPECT_EQ(provider(kAerial), nullptr) << toUtf8(host);
    }
    EXPECT_EQ(m_server.totalHits(), 0);

    KvGeoImageryMapProvider off;
    // kOff succeeds without a key having been set and with the host setting still at the last
    // refused value.
    EXPECT_TRUE(off.initialize(kOff));
    EXPECT_EQ(off.metadataStatus(), 200);
}

TEST_F(MapProviderTest, RemovingADatabaseDropsOnlyItsProviders) {
    KvGeoMapProvider* a = provider(kAerial, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(provider(kAerial, 1), nullptr);
    // Providers are kept per database and type, so the same type under database 1 must survive.
    // The pointer a is not touched after this call, since its provider has been dropped.
    KvGeoMapProviderRegistry::get()->removeProviders(fakeDatabase(0));
    const int before = m_server.totalHits();
    EXPECT_NE(provider(kAerial, 1), nullptr);
    EXPECT_EQ(m_server.totalHits(), before);  // still there
    EXPECT_NE(provider(kAerial, 0), nullptr);
    EXPECT_EQ(m_server.totalHits(), before + 1);  // made again
}

TEST_F(MapProviderTest, ProbeRecordsTheProxyOfTheTileServers) {
    testsupport::ConnectProxy proxy;
    ScopedEnv env("https_proxy", proxy.url());
    ASSERT_NE(provider(kAerial), nullptr);
    ProxyAddress out;
    // The path /tiles/a/x was never asked for; the cache finds a proxy by server, not by full URL.
    ASSERT_TRUE(KvGeoProxyCache::get()->findProxyForUrl(fromUtf8(m_server.url("/tiles/a/x")), out));
    EXPECT_EQ(out.port, proxy.port());
    // The metadata request already taught the cache this server, so the probes asked nothing.
    EXPECT_EQ(m_server.hits("/tiles/a/Aerial/0.jpeg"), 0);
}

TEST_F(MapProviderTest, ProbeSignsInToTheTileServersProxyBeforeTheWorkersNeedIt) {
    // The metadata service is reached directly, the tile servers only through a proxy that
    // wants credentials: making the provider must leave both in the cache, asking once.
    testsupport::HttpsTestServer tiles, moreTiles;
    tiles.answer("/t/0.jpeg", Answer(200, "tile", "image/jpeg"));
    testsupport::ConnectProxy proxy("frank", "right");
    ScopedEnv viaProxy("https_proxy", proxy.url());
    ScopedEnv direct("no_proxy", "localhost");
    // Written as localhost, the host matches no_proxy and is reached directly. The tile servers'
    // URLs do not match it and go through the proxy, although all of them run on this machine.
    setSetting(L"ImageryMetadataHost", fromUtf8("localhost:" + std::to_string(m_server.port())));
    m_server.setHandler([&](const testsupport::SeenRequest& r) {
        // Road gets its own tile server so that the second provider meets one the cache has not
        // seen yet.
        const testsupport::HttpsTestServer& host = r.path.find("/Road") != std::string::npos ? moreTiles : tiles;
        return Answer(200, metadata(m_server.url(""), host.url("/t/{quadkey}.jpeg?s={subdomain}"), R"(["a"])"));
    });
    platform::queueCredentialsAnswer(typed(L"frank", L"right"));

    ASSERT_NE(provider(kAerial), nullptr);
    EXPECT_EQ(platform::credentialsPromptLog().size(), 1u);
    EXPECT_EQ(tiles.hits("/t/0.jpeg"), 1);
    ProxyAddress out;
    ASSERT_TRUE(KvGeoProxyCache::get()->findProxyForUrl(fromUtf8(tiles.url("/t/1.jpeg")), out));
    EXPECT_EQ(out.port, proxy.port());
    ProxyCredentials creds;
    ASSERT_TRUE(KvGeoProxyCache::get()->findCredentials(out, creds));
    EXPECT_EQ(creds.user, L"frank");
    EXPECT_FALSE(KvGeoProxyCache::get()->findProxyForUrl(
        fromUtf8("https://localhost:" + std::to_string(m_server.port()) + "/"), out));

    // Another tile server behind the proxy now known: recorded without a request or a prompt.
    ASSERT_NE(provider(kRoad), nullptr);
    EXPECT_EQ(moreTiles.totalHits(), 0);
    EXPECT_EQ(platform::credentialsPromptLog().size(), 1u);
    ASSERT_TRUE(KvGeoProxyCache::get()->findProxyForUrl(fromUtf8(moreTiles.url("/t/2.jpeg")), out));
    EXPECT_EQ(out.port, proxy.port());
}

TEST_F(MapProviderTest, LogoIsPaddedToAnEvenWidthAndRetriedUntilItArrives) {
    KvGeoMapProvider* p = provider(kAerial);
    ASSERT_NE(p, nullptr);
    // The struct is returned even without a logo; its null pixels tell that none is there yet, and
    // the next call tries again.
    EXPECT_EQ(p->logoImage()->pixels, nullptr);  // 404 for now
    m_server.answer("/logo.png", Answer(200, "not a png", "image/png"));
    EXPECT_EQ(p->logoImage()->pixels, nullptr);
    m_server.answer("/logo.png", Answer(200, makePng(91, 5), "image/png"));
    const KvGiImageBGRA32* logo = p->logoImage();
    ASSERT_NE(logo->pixels, nullptr);
    // A 91-pixel row gains one pixel to become even, which also makes the row length in memory 92.
    EXPECT_EQ(logo->width, 92u);
    EXPECT_EQ(logo->height, 5u);
    const KvGiPixelBGRA32 red = logo->pixels[0], blue = logo->pixels[1];
    EXPECT_EQ((std::vector<int>{red.b, red.g, red.r, red.a}), (std::vector<int>{0, 0, 255, 255}));
    EXPECT_EQ((std::vector<int>{blue.b, blue.g, blue.r, blue.a}), (std::vector<int>{255, 0, 0, 255}));
    // The added column, at index 91 of each row, must be fully transparent, or it would show as a
    // line beside the logo.
    for (uint32_t y = 0; y < 5; ++y) {
        const KvGiPixelBGRA32 px = logo->pixels[y * 92 + 91];
        EXPECT_EQ(px.b | px.g | px.r | px.a, 0) << y;
    }
    EXPECT_EQ(p->logoImage(), logo);
    EXPECT_EQ(m_server.hits("/logo.png"), 3);  // not fetched again once it arrived
}

TEST_F(MapProviderTest, TricklingEndlessAndOversizedMetadataFailLikeADeadService) {
    const std::string document =
        metadata(m_server.url(""), m_server.url("/tiles/{subdomain}/{quadkey}.jpeg"), R"(["a"])");
    // Aerial trickles 2 bytes a second (never a stall, never an end); Road never ends; Hybrid is
    // good metadata padded past the metadata cap.
    testsupport::ScriptedHttpsServer service([&](const std::string& path, int) {
        testsupport::ScriptedAnswer a;
        a.body = document;
        // The document is over 400 bytes long, so at one byte per half second it would take more
        // than three minutes, far beyond the 30 seconds allowed below. Since data keeps coming, a
        // limit on idle time would not end it; a deadline on the whole transfer does.
        if (path.find("/Aerial") != std::string::npos) {
            a.chunkBytes = 1;
            a.chunkPauseMs = 500;
        } else if (path.find("/Road") != std::string::npos) {
            a.endless = true;
            a.body = std::string(16384, '[');
        } else {
            // The blanks go in right after the opening brace, where JSON allows them, so the
            // document stays valid and its size is what causes the refusal.
            a.body.insert(1, tiles_settings::kMaxMetadataBytes, ' ');
        }
        return a;
    });
    setSetting(L"ImageryMetadataHost", fromUtf8("127.0.0.1:" + std::to_string(service.port())));

    setSetting(L"ProviderTimeout", 1500u);
    auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(provider(kAerial), nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(30)) << "the deadline ended the trickle";
    EXPECT_EQ(service.hits("/REST/v1/Imagery/Metadata/Aerial"), 1);

    // With the short timeout removed, Road runs under the default one, and the byte count below
    // shows that the size cap ends it rather than the clock.
    platform::registryDeleteValue(platform::RegistryHive::kMachine, kvHostProductRegistryKey(), L"ProviderTimeout");
    began = std::chrono::steady_clock::now();
    EXPECT_EQ(provider(kRoad), nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(30));
    EXPECT_LT(service.endlessBytes(), 64ll * 1024 * 1024) << "cut at the metadata cap, not read for seconds";
    EXPECT_EQ(provider(kHybrid), nullptr);
    // Failures are not remembered: the next call asks again.
    EXPECT_EQ(provider(kHybrid), nullptr);
    EXPECT_EQ(service.hits("/REST/v1/Imagery/Metadata/AerialWithLabels"), 2);
}

TEST_F(MapProviderTest, ATricklingHugeOrCleartextLogoIsRefused) {
    testsupport::ScriptedHttpsServer logos([](const std::string& path, int) {
        testsupport::ScriptedAnswer a;
        // The default answer is a logo twice as wide as the limit; it is a sound PNG, so its size
        // is the reason it is refused.
        a.body = makePng(2 * tiles_settings::kMaxLogoPixels, 2);
        if (path == "/slow/logo.png") {
            a.body = makePng(92, 5);
            a.chunkBytes = 1;
            a.chunkPauseMs = 500;
        }
        return a;
    });
    testsupport::HttpsTestServer plain({nullptr, 4, true, false});
    plain.setHandler([](const testsupport::SeenRequest&) { return Answer(200, makePng(92, 5), "image/png"); });
    std::string origin;
    // The handler captures origin by reference, so a change to it takes effect with the next
    // metadata request, without a new handler.
    m_server.setHandler([&](const testsupport::SeenRequest& r) {
        if (r.path.rfind("/REST/", 0) != 0) return Answer(404, "");
        return Answer(200, metadata(origin, origin + "/tiles/{subdomain}/{quadkey}.jpeg", R"(["a","b"])"));
    });
    setSetting(L"ProviderTimeout", 1500u);

    origin = logos.url("/slow");
    KvGeoMapProvider* slow = provider(kAerial, 0);
    ASSERT_NE(slow, nullptr);
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(slow->logoImage()->pixels, nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(30)) << "the deadline ended the trickle";

    origin = logos.url("/huge");
    // A different database number each time forces a new provider; with number 0 the registry
    // would return the one that still points at /slow.
    KvGeoMapProvider* huge = provider(kAerial, 1);
    ASSERT_NE(huge, nullptr);
    EXPECT_EQ(huge->logoImage()->pixels, nullptr);
    EXPECT_EQ(logos.hits("/huge/logo.png"), 1);

    // Metadata that came over https names cleartext tiles and logo: neither is taken.
    origin = plain.url("");
    KvGeoMapProvider* cleartext = provider(kAerial, 2);
    ASSERT_NE(cleartext, nullptr);
    EXPECT_TRUE(cleartext->httpsOnly());
    EXPECT_EQ(cleartext->tileUrl(KvGeoTileKey(kAerial, KvGeoQuadKey("0123"))), "");
    EXPECT_EQ(cleartext->logoImage()->pixels, nullptr);
    // Not even the probe may contact the cleartext server.
    EXPECT_EQ(plain.totalHits(), 0);
}

TEST(ImageServices, CorruptAndOversizedInputFailsCleanly) {
    KvMvIntImgServices* services = getMvIntImgServices();
    ASSERT_NE(services, nullptr);
    const std::string png = makePng(3, 2);
    KvGiPixlaImage* good = services->decode(png.data(), png.size(), kGiFormatPng);
    ASSERT_NE(good, nullptr);
    EXPECT_EQ(good->width(), 3u);
    services->freeImage(good);

    const std::string garbage(2000, '\x5a');
    std::string damaged = png;
    // An 8-byte signature, 4 bytes of length, 4 of type and 13 of header data put the checksum at
    // bytes 29 to 32, so changing byte 30 leaves the dimensions readable and breaks only the
    // check.
    damaged[30] ^= 0x55;  // the header chunk's checksum
    struct Case {
        std::string bytes;
        int format;
    } cases[] = {
        {garbage, kGiFormatPng}, {garbage, kGiFormatJpeg}, {png.substr(0, png.size() / 2), kGiFormatPng},
        {damaged, kGiFormatPng}, {png, kGiFormatJpeg},     {png, 99},
        {makePng(KvMvIntImgServices::kMaxDimension + 1, 1), kGiFormatPng},
    };
    int index = 0;
    for (const auto& c : cases) {
        KvGiPixlaImage* image = services->decode(c.bytes.data(), c.bytes.size(), c.format);
        EXPECT_EQ(image, nullptr) << "case " << index;
        ++index;
        services->freeImage(image);
    }
    EXPECT_EQ(services->decode(nullptr, 10, kGiFormatPng), nullptr);
    EXPECT_EQ(services->createImage(0, 5, KvGiDataModel::kRgb), nullptr);
}

TEST(ImageServices, DecodesOnManyThreadsAtOnce) {
    // Tile workers decode in parallel; each decode must stand on its own.
    const std::string png = makePng(64, 48);
    const std::string corrupt = png.substr(0, 100);
    std::atomic<int> good{0}, refused{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                // Odd rounds get the cut PNG: 4 threads x 25 rounds give 100 of each kind.
                const std::string& bytes = i % 2 ? corrupt : png;
                KvGiPixlaImage* image = getMvIntImgServices()->decode(bytes.data(), bytes.size(), kGiFormatPng);
                KvGiImageBGRA32 out;
                // A decode that succeeds with the wrong width or corner pixel adds to neither
                // counter, so the totals fall short of 100 and the test fails.
                if (image && kvgiPixlaImageToKvGiImageBGRA32(*image, out) && out.width == 64 && out.pixels[0].r == 255)
                    ++good;
                else if (!image)
                    ++refused;
                delete[] out.pixels;
                getMvIntImgServices()->freeImage(image);
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(good.load(), 100);
    EXPECT_EQ(refused.load(), 100);
}

// The sample imagery service, started in this process.
class ImageryServiceTest : public TileTest {
protected:
    void SetUp() override {
        TileTest::SetUp();
        // mkdtemp() replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char dir[] = "/tmp/mappix-imagery-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
        imagery::Options options;
        options.outDir = m_dir;
        m_service = std::make_unique<imagery::ImageryService>(options);
        std::string error;
        ASSERT_TRUE(m_service->start(&error)) << error;
        setSetting(L"ImageryMetadataHost", fromUtf8(m_service->hostPort()));
        setSetting(L"MapProviderKey_imagery", fromUtf8(m_service->key()));
        setSetting(L"CertificateAuthorityBundle", fromUtf8(m_service->caPath()));
        KvGeoMapProviderRegistry::create();
    }
    void TearDown() override {
        KvGeoMapProviderRegistry::destroy();
        // The service stops before its directory is cleared. rmdir() removes only an empty
        // directory, so the certificate file has to go first.
        m_service.reset();
        // The tile labels filled static font caches; drop them so the leak checker sees only
        // what the code under test left behind.
        imagery::releaseFontCaches();
        std::remove((m_dir + "/imagery-ca.pem").c_str());
        ::rmdir(m_dir.c_str());
        TileTest::TearDown();
    }
    std::string m_dir;
    std::unique_ptr<imagery::ImageryService> m_service;
};

TEST_F(ImageryServiceTest, ProviderLoadsMetadataLogoAndTiles) {
    for (KvGeoMapType type : {kAerial, kHybrid, kRoad}) {
        KvGeoMapProvider* p = KvGeoMapProviderRegistry::get()->getProvider(fakeDatabase(0), type);
        ASSERT_NE(p, nullptr) << type;
        EXPECT_EQ(p->subdomains().size(), 4u);
        EXPECT_EQ(p->imageWidth(), 256u);
        EXPECT_EQ(p->minZoom(), 1u);
        EXPECT_EQ(p->maxZoom(), 21u);
        EXPECT_FALSE(p->attributions().empty());

        const KvGiImageBGRA32* logo = p->logoImage();
        ASSERT_NE(logo->pixels, nullptr);
        EXPECT_EQ(logo->width % 2, 0u);
        EXPECT_EQ(logo->width, 92u);

        // A tile of level 2 and one deep down decode as 256-pixel JPEGs.
        for (const char* quadKey : {"03", "0313102310"}) {
            KvGeoHTTPRequest tile;
            ASSERT_TRUE(tile.setUrl(fromUtf8(p->tileUrl(KvGeoTileKey(type, KvGeoQuadKey(quadKey))))));
            ASSERT_TRUE(tile.perform()) << tile.errorText();
            ASSERT_EQ(tile.responseCode(), 200);
            KvGiPixlaImage* image = getMvIntImgServices()->decode(
                tile.responseBody()->getData(), tile.responseBody()->getSize(), kGiFormatJpeg);
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->width(), 256u);
            EXPECT_EQ(image->height(), 256u);
            getMvIntImgServices()->freeImage(image);
        }
    }
    // Three types times two tiles make 6; making the providers and loading the logos fetched no
    // tile.
    EXPECT_EQ(m_service->tileRequests(), 6);

    // A wrong key is refused by the service: no provider.
    setSetting(L"MapProviderKey_imagery", L"wrong");
    // Database 1 is used because the provider for database 0 is already kept and would be returned
    // without asking the service.
    EXPECT_EQ(KvGeoMapProviderRegistry::get()->getProvider(fakeDatabase(1), kAerial), nullptr);
}

}  // namespace
