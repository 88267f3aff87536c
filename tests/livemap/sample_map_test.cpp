// The pieces together against the sample imagery service: the cover of a view, each tile's
// image downloaded and decoded, the tiles drawn by the host's renderer with the provider's
// logo and the attribution text in the corner. The map fills the view without a gap.

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "draxel/gi_transient.h"
#include "draxel/image_services.h"
#include "graphics/graphics_fixture.h"
#include "live_map_fixture.h"
#include "livemap/lod_computer.h"
#include "livemap/tile_coverage.h"
#include "livemap/transparent_image.h"
#include "tiles/http_request.h"
#include "util/viewport_helpers.h"

using namespace livemap_test;
using namespace graphics_test;
using draxel_testing::Picture;

namespace {

constexpr int kVp = 2;

// The sample imagery service in a process of its own, so that the fonts its tile labels load
// stay out of this one (whose text service keeps its own font for the process).
class ImageryServer {
public:
    ~ImageryServer() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
        if (m_out) std::fclose(m_out);
    }
    bool start(const std::string& dir, std::string& error) {
        int out[2];
        if (::pipe(out) != 0) return fail(error, "no pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string program = std::string(MAPPIX_BIN_DIR) + "/imagery-server";
        std::vector<std::string> args = {program, "--port", "0", "--out-dir", dir, "--key", "livemap-test",
                                         "--product-key", ""};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // Its own leak check would only report the fonts it keeps.
        std::vector<std::string> env = {"ASAN_OPTIONS=detect_leaks=0"};
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("ASAN_OPTIONS=", 0) != 0) env.emplace_back(*e);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        const int spawned = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        m_out = ::fdopen(out[0], "r");
        if (spawned != 0 || !m_out) return fail(error, "cannot start " + program);
        char line[512];
        while (std::fgets(line, sizeof line, m_out)) {
            std::string text(line);
            text.erase(text.find_last_not_of("\r\n") + 1);
            if (take(text, "imagery-server: listening on https://", hostPort)) continue;
            if (take(text, "imagery-server: key ", key)) continue;
            if (take(text, "imagery-server: certificate authority ", caPath)) return true;
        }
        return fail(error, "the service did not start");
    }

    std::string hostPort, key, caPath;

private:
    static bool take(const std::string& line, const std::string& prefix, std::string& value) {
        if (line.rfind(prefix, 0) != 0) return false;
        value = line.substr(prefix.size());
        return true;
    }
    static bool fail(std::string& error, const std::string& why) {
        error = why;
        return false;
    }
    pid_t m_pid = -1;
    FILE* m_out = nullptr;
};

class SampleMap : public tilepipeline::TileEngineTest {
protected:
    void SetUp() override {
        tilepipeline::TileEngineTest::SetUp();
        if (HasFatalFailure()) return;
        char dir[] = "/tmp/mappix-imagery-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
        std::string error;
        ASSERT_TRUE(m_service.start(m_dir, error)) << error;
        tilepipeline::setSetting(L"ImageryMetadataHost", fromUtf8(m_service.hostPort));
        tilepipeline::setSetting(L"MapProviderKey_imagery", fromUtf8(m_service.key));
        tilepipeline::setSetting(L"CertificateAuthorityBundle", fromUtf8(m_service.caPath));
        m_host = std::make_unique<draxel_testing::HostSession>();
        KvGeoMapProviderRegistry::create();
    }
    void TearDown() override {
        KvGeoMapProviderRegistry::destroy();
        for (KvApDocument* doc : kvDocManagerPtr()->documents()) KvGeoDocInfo::remove(doc);
        m_host.reset();
        std::remove((m_dir + "/imagery-ca.pem").c_str());
        ::rmdir(m_dir.c_str());
        tilepipeline::TileEngineTest::TearDown();
    }

    std::string m_dir;
    ImageryServer m_service;
    std::unique_ptr<draxel_testing::HostSession> m_host;
};

TEST_F(SampleMap, TilesFillTheViewUnderTheLogoAndAttributions) {
    mappix_test::GeoDataSpec spec;
    spec.coordinateSystem = L"EPSG:32631";
    spec.longitude = 2.2945;
    spec.latitude = 48.8584;
    spec.designPoint = KvGePoint3d(1000, 2000, 0);
    spec.coordinateType = KvDbGeoData::kCoordTypGrid;
    ASSERT_FALSE(mappix_test::addGeoData(spec).isNull());
    KvDbDatabase* db = kvdbWorkingDatabase();
    KvGeoMapProvider* provider = KvGeoMapProviderRegistry::get()->getProvider(db, kAerial);
    ASSERT_NE(provider, nullptr);

    KvViewData view;
    view.target = spec.designPoint;
    view.height = 600 * 0.7;
    view.twist = 0.2;
    ASSERT_TRUE(draxel_testing::setView(kVp, view));
    KvViewport* vp = draxel_testing::viewport(kVp);
    KvDbObjectPointer<KvDbGeoData> geo(db->geoDataObjectId(), KvDb::kForRead);
    KvArray<KvGePoint3d> region;
    viewRegionOnGeoPlane(vp, geo.object(), region);
    const unsigned level =
        provider->clampLevel(KvGeoResolutionLODComputer().computeLOD(geo.object(), vp, provider, region));

    DrawingTileOwner owner;
    KvGeoTileCache cache(&owner);
    KvGeoTileSet tiles;
    KvArray<KvString> texts;
    ASSERT_EQ(collectTilesForRegion(cache, region, db, level, kAerial, tiles, texts), kCoverOk);
    EXPECT_GT(tiles.size(), 10u);
    // The Earth image's attribution holds only for the levels it is drawn at.
    EXPECT_EQ(texts, KvArray<KvString>{L"\u00a9 Mappix sample imagery"});
    for (const KvGeoTileHandle& tile : tiles) {
        KvGeoHTTPRequest request;
        ASSERT_TRUE(request.setUrl(fromUtf8(provider->tileUrl(tile->key()))));
        ASSERT_TRUE(request.perform()) << request.errorText();
        ASSERT_EQ(request.responseCode(), 200);
        KvGiImageBGRA32 image;
        ASSERT_TRUE(getMvIntImgServices()->decodeBGRA32(request.responseBody()->getData(),
                                                        request.responseBody()->getSize(), kGiFormatJpeg, 256, 256,
                                                        image));
        tile->setImage(image);
    }

    const KvGiImageBGRA32* logo = provider->logoImage();
    ASSERT_NE(logo->pixels, nullptr);
    struct Text {
        KvGiImageBGRA32 image;
        ~Text() { delete[] image.pixels; }
    } text;
    const KvGeoMapType aerial = kAerial;
    renderAttributionImage(texts, &aerial, text.image);
    const int width = vp->pixelWidth(), height = vp->pixelHeight();
    const int lw = int(logo->width), lh = int(logo->height), tw = int(text.image.width), th = int(text.image.height);
    KvGeoTransparentImage logoDrawable(*logo, KvGePoint3d(width - lw, lh, 0));
    KvGeoTransparentImage textDrawable(text.image, KvGePoint3d(width - lw - tw, (th + lh) / 2, 0));

    KvGiTransientManager* tm = kvgiGetTransientManager();
    for (const KvGeoTileHandle& tile : tiles) ASSERT_TRUE(tm->addTransient(tile.get(), kKvGiMain, -2, {kVp}));
    tm->addTransient(&logoDrawable, kKvGiDirectShortTerm, 112, {kVp});
    tm->addTransient(&textDrawable, kKvGiDirectShortTerm, 112, {kVp});
    Picture pic;
    ASSERT_TRUE(draxel_testing::renderViewport(kVp, pic));
    keepPicture(pic, "livemap_sample_map");
    for (const KvGeoTileHandle& tile : tiles) tm->eraseTransient(tile.get(), {kVp});
    tm->eraseTransient(&logoDrawable, {kVp});
    tm->eraseTransient(&textDrawable, {kVp});

    // No pixel shows the background: the tiles leave no gap anywhere in the view.
    const Rgb background = rgbOf(draxel_testing::modelBackground());
    int gaps = 0;
    for (const KvGiPixelBGRA32& p : pic.pixels)
        if (colourDistance(p, background) <= 3) ++gaps;
    EXPECT_EQ(gaps, 0);
    // The logo's pixels are the provider's, in the lower-right corner.
    const KvGiPixelBGRA32& logoCorner = logo->pixels[size_t(lw) * (lh - 1) + lw - 1];
    if (logoCorner.a == 255) {
        const KvGiPixelBGRA32& drawn = pic.at(width - 1, height - 1);
        EXPECT_TRUE(near(drawn, Rgb{logoCorner.r, logoCorner.g, logoCorner.b}, 3));
    }
}

}  // namespace
