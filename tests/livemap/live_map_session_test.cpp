// The module itself, loaded by the host, against the sample imagery service: the sample
// session in the command-line host puts the map under the drawing; in background mode the
// same steps make no live map at all.

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "draxel/gi_transient.h"
#include "draxel_testing/task_dialogs.h"
#include "livemap/map_manager_fixture.h"
#include "reactor_fixture.h"
#include "support/draxel_run.h"

namespace fs = std::filesystem;
using namespace reactor_test;

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int brightness(const KvGiPixelBGRA32& p) { return p.r + p.g + p.b; }

bool isBackground(const KvGiPixelBGRA32& p) {
    const KvCmEntityColor bg = draxel_testing::modelBackground();
    return p.r == bg.red && p.g == bg.green && p.b == bg.blue;
}

// The brightest pixel of a row's stretch against a pixel beside it: a white line drawn there.
bool lineBetween(const draxel_testing::Picture& picture, int x0, int x1, int y, int besideX) {
    int edge = 0;
    for (int x = x0; x <= x1; ++x) edge = std::max(edge, brightness(picture.at(x, y)));
    return edge > brightness(picture.at(besideX, y)) + 150;
}

TEST_F(ImageryServiceTest, TheSampleSessionPutsTheMapUnderTheDrawing) {
    // The example as it stands, its pictures written here.
    std::string session = readFile(std::string(MAPPIX_SOURCE_DIR) + "/examples/live_map.drx");
    std::string rewritten;
    std::istringstream lines(session);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(".render 2 ", 0) == 0) line = ".render 2 " + m_dir + "/" + line.substr(10);
        rewritten += line + "\n";
    }
    std::ostringstream script;
    script << ".registry ImageryMetadataHost string " << m_service.hostPort << "\n"
           << ".registry MapProviderKey_imagery string " << m_service.key << "\n"
           << ".registry CertificateAuthorityBundle string " << m_service.caPath << "\n"
           << rewritten;
    const test_support::ScriptRun run = test_support::runDraxelScript(script.str());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (const char* expected : {"[Online Maps] Use online maps?", "The live map of viewport 2 has come in:",
                                 "Undone: GEOLOCATEME", "Undone: GEOMAP", "Redone: GEOMAP", "Redone: GEOLOCATEME",
                                 "Host leak report: nothing left behind"})
        EXPECT_NE(run.output.find(expected), std::string::npos) << expected << "\n" << run.output;

    // 1920 x 1080 pixels over 400 m: 2.7 pixels a metre around the origin at the centre. The
    // frame's left edge lies at x -150 m (pixel 555); the map image spans -200..200 by
    // -150..150 m (pixels 420..1500 by 135..945).
    auto picture = [&](const char* name) {
        draxel_testing::Picture p;
        EXPECT_TRUE(draxel_testing::readPng(m_dir + "/" + name, p)) << name;
        EXPECT_EQ(p.width, 1920) << name;
        EXPECT_EQ(p.height, 1080) << name;
        return p;
    };
    {
        SCOPED_TRACE("the live map");
        const draxel_testing::Picture p = picture("live-map.png");
        ASSERT_EQ(p.pixels.size(), 1920u * 1080u);
        EXPECT_EQ(std::count_if(p.pixels.begin(), p.pixels.end(), isBackground), 0) << "the map fills the view";
        EXPECT_TRUE(lineBetween(p, 551, 559, 700, 600)) << "the drawing over the map";
        // The provider's logo, blue under its white name, sits in the lower-right corner.
        const KvGiPixelBGRA32& corner = p.at(1910, 1070);
        EXPECT_GT(int(corner.b), int(corner.r) + 60);
        EXPECT_GT(int(corner.b), int(corner.g));
    }
    for (const char* name : {"map-image.png", "position.png", "redone.png"}) {
        SCOPED_TRACE(name);
        const draxel_testing::Picture p = picture(name);
        ASSERT_EQ(p.pixels.size(), 1920u * 1080u);
        // The live map is off: the captured image is all the map there is.
        EXPECT_TRUE(isBackground(p.at(200, 540)));
        EXPECT_TRUE(isBackground(p.at(960, 60)));
        EXPECT_FALSE(isBackground(p.at(700, 300)));
        EXPECT_FALSE(isBackground(p.at(1480, 930)));
        EXPECT_TRUE(lineBetween(p, 551, 559, 700, 600)) << "the drawing over its map image";
    }
    {
        SCOPED_TRACE("undone: the live map back, the position display off");
        const draxel_testing::Picture p = picture("undone.png");
        ASSERT_EQ(p.pixels.size(), 1920u * 1080u);
        EXPECT_EQ(std::count_if(p.pixels.begin(), p.pixels.end(), isBackground), 0);
    }
    // The position display draws a bright blue dot 35 m east and north of the origin (about
    // pixel 1054, 446), in the pictures that show it only.
    auto blueDot = [&](const char* name) {
        const draxel_testing::Picture p = picture(name);
        if (p.pixels.size() != 1920u * 1080u) return false;
        const KvGiPixelBGRA32& c = p.at(1054, 446);
        return c.b > 200 && c.r < 100;
    };
    EXPECT_TRUE(blueDot("position.png"));
    EXPECT_FALSE(blueDot("undone.png"));
    EXPECT_TRUE(blueDot("redone.png"));
}

// The same steps as the sample session, in a host whose module is the real one.
void liveMapSteps() {
    ASSERT_EQ(draxel_testing::geolocate(kParisLat, kParisLon), Drxl::eOk);
    draxel_testing::queueTaskDialogAnswer(L"Mappix.InitialNotification", KvTaskDialogButton::kYes);
    ASSERT_EQ(draxel_testing::setSysVar(L"GEOMAPMODE", KvResBuf::ofShort(kAerial)), RTNORM);
    ASSERT_TRUE(draxel_testing::userSignsIn());
}

size_t tilesShown() {
    size_t n = 0;
    for (const draxel_testing::TransientRecord& r : draxel_testing::transients(kVp))
        n += r.mode == kKvGiMain && r.subMode == -2;
    return n;
}

TEST_F(ImageryServiceTest, InBackgroundModeTheModuleMakesNoLiveMap) {
    for (bool background : {false, true}) {
        SCOPED_TRACE(background ? "background mode" : "normal mode");
        draxel_testing::HostOptions options;
        options.moduleFolder = MAPPIX_BIN_DIR;
        options.backgroundMode = background;
        draxel_testing::HostSession host(options);
        ASSERT_TRUE(kvrxLoadModule(L"Mappix.pgx", false));
        liveMapSteps();
        if (!background) {
            ASSERT_TRUE(pumpUntil([] { return tilesShown() > 0; }));
            continue;
        }
        for (int pass = 0; pass < 20; ++pass) draxel_testing::pump();
        EXPECT_TRUE(draxel_testing::transients(kVp).empty());
        EXPECT_EQ(draxel_testing::postedTaskCount(), 0u);
        EXPECT_TRUE(draxel_testing::taskDialogs().empty()) << "nothing asked the gate";
    }
}

}  // namespace

namespace {

TEST(LiveMapWaitDirective, NamesAViewportAndGivesUpAfterItsTimeLimit) {
    const test_support::ScriptRun run =
        test_support::runDraxelScript(".live-map-wait\n.live-map-wait 2 soon\n.live-map-wait 9\n.live-map-wait 2 1\n");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    for (const char* expected : {"Usage: .live-map-wait VIEWPORT [SECONDS]", "No viewport 9 is shown.",
                                 "The live map of viewport 2 did not come in within 1 second. It shows no live map.",
                                 "Host leak report: nothing left behind"})
        EXPECT_NE(run.output.find(expected), std::string::npos) << expected << "\n" << run.output;
}

}  // namespace

namespace {

// A service whose tiles with a quad key ending in 3 fail: the wait counts only the tiles that
// came.
class LiveMapWaitCount : public livemap_test::LiveMapTest {};

TEST_F(LiveMapWaitCount, TheWaitCountsOnlyTheTilesWhoseImageCame) {
    auto requested = std::make_shared<std::set<std::string>>();
    auto lock = std::make_shared<std::mutex>();
    m_server.setHandler([this, requested, lock](const testsupport::SeenRequest& r) {
        using mapmanager_test::kTilePrefix;
        if (r.path.rfind(kTilePrefix, 0) != 0) return answer(r);
        const std::string key = mapmanager_test::quadKeyOf(r.path);
        {
            std::lock_guard<std::mutex> guard(*lock);
            requested->insert(key);
        }
        if (key.back() == '3') return testsupport::Answer(503, "");
        return testsupport::Answer(200, mapmanager_test::solidPng(256, 256, mapmanager_test::tileColour(key)),
                                   "image/png");
    });
    std::ostringstream script;
    script << ".registry ImageryMetadataHost string " << m_server.hostPort() << "\n"
           << ".registry MapProviderKey_imagery string test-key\n"
           << ".registry CertificateAuthorityBundle string " << testsupport::testAuthorityPemPath() << "\n"
           << ".geolocate 48.8584 2.2945\n.view zoom 0.25\n.dialog Mappix.InitialNotification yes\n.signin\n"
           << "GEOMAP\nAerial\n.live-map-wait 2 60\n";
    const test_support::ScriptRun run = test_support::runDraxelScript(script.str());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    size_t came = 0, failed = 0;
    {
        std::lock_guard<std::mutex> guard(*lock);
        for (const std::string& key : *requested) (key.back() == '3' ? failed : came) += 1;
    }
    ASSERT_GT(came, 0u);
    ASSERT_GT(failed, 0u);
    const std::string expected = "The live map of viewport 2 has come in: " + std::to_string(came) + " tiles.";
    EXPECT_NE(run.output.find(expected), std::string::npos) << expected << "\n" << run.output;
}

}  // namespace
