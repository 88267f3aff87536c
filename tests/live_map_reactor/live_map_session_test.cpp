// The module itself, loaded by the host, against the sample imagery service: the sample
// session in the command-line host puts the map under the drawing; in background mode the
// same steps make no live map at all.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "draxel/gi_transient.h"
#include "draxel_testing/task_dialogs.h"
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

TEST_F(ImageryServiceTest, TheSampleSessionPutsTheMapUnderTheDrawing) {
    const std::string picturePath = m_dir + "/live_map.png";
    std::string session = readFile(std::string(MAPPIX_SOURCE_DIR) + "/examples/live_map.drx");
    const size_t render = session.find(".render 2 live_map.png");
    ASSERT_NE(render, std::string::npos);
    session.replace(render, std::string(".render 2 live_map.png").size(), ".render 2 " + picturePath);
    std::ostringstream script;
    script << ".registry ImageryMetadataHost string " << m_service.hostPort << "\n"
           << ".registry MapProviderKey_imagery string " << m_service.key << "\n"
           << ".registry CertificateAuthorityBundle string " << m_service.caPath << "\n"
           << session;
    const test_support::ScriptRun run = test_support::runDraxelScript(script.str());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (const char* expected : {"[Online Maps] Use online maps?", "The live map of viewport 2 has come in:",
                                 "Host leak report: nothing left behind"})
        EXPECT_NE(run.output.find(expected), std::string::npos) << expected << "\n" << run.output;

    draxel_testing::Picture picture;
    ASSERT_TRUE(draxel_testing::readPng(picturePath, picture));
    ASSERT_EQ(picture.width, 800);
    ASSERT_EQ(picture.height, 600);
    fs::remove(picturePath);
    // The map fills the viewport: no pixel shows the background.
    const KvCmEntityColor bg = draxel_testing::modelBackground();
    int background = 0;
    for (const KvGiPixelBGRA32& p : picture.pixels) background += p.r == bg.red && p.g == bg.green && p.b == bg.blue;
    EXPECT_EQ(background, 0);
    // The frame's left edge (x -150 m, 1.5 pixels a metre), a white line, is drawn over the map.
    int edge = 0;
    for (int x = 172; x <= 178; ++x) edge = std::max(edge, brightness(picture.at(x, 380)));
    EXPECT_GT(edge, brightness(picture.at(200, 380)) + 150);
    // The provider's logo, blue under its white name, sits in the lower-right corner.
    const KvGiPixelBGRA32& corner = picture.at(790, 590);
    EXPECT_GT(int(corner.b), int(corner.r) + 60);
    EXPECT_GT(int(corner.b), int(corner.g));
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
            ASSERT_TRUE(tilepipeline::waitUntil([] {
                draxel_testing::waitForPostedTasks(20);
                draxel_testing::pump();
                return tilesShown() > 0;
            }));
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
