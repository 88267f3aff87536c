// The command-line host's directives for sign-in, the block editor, locations, context menus
// and the text editor, run from scripts.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/draxel_run.h"

using test_support::runDraxelScript;
using test_support::ScriptRun;

namespace {

// Runs scripts of directives through the draxel program and searches the output it captured. One
// long script covers the directives that succeed. Its lines share one session, so their order
// matters: a later command sees what an earlier directive set. A table of faulty lines follows,
// one script per entry, and each must end with a nonzero exit code and its own message.
bool has(const ScriptRun& run, const std::string& text) { return run.output.find(text) != std::string::npos; }

}  // namespace

TEST(HostServiceDirectives, EachDirectiveDoesWhatItSaysAndHelpListsThem) {
    ASSERT_TRUE(std::filesystem::exists(std::string(MAPPIX_BIN_DIR) + "/draxel")) << "build draxel_cli first";
    const ScriptRun good = runDraxelScript(
        "GEOMAP\n.geolocate 48.8584 2.2945\nGEOMAP\n\n.geolocate -33.8568 151.2153 EPSG:28356\n"
        ".signin\n.signin\n.signout\n.signout\n.signin-answer fail\n.signin-answer ok\n.cloud off\n.cloud on\n"
        ".block-editor enter\n.get BLOCKEDITOR\n.block-editor pause\n.get BLOCKEDITOR\n.block-editor resume\n"
        ".block-editor exit\n.get BLOCKEDITOR\n.mtext A label\n.mtext\nPLOT\n.help\n");
    EXPECT_EQ(good.exitCode, 0) << good.output;
    // GEOMAP refuses a drawing without a location and takes the one the directive wrote.
    const size_t refused = good.output.find("No geographic location defined.");
    // The first GEOMAP runs before .geolocate and is refused; the next search starts one character
    // further on, so it would catch a refusal of the second GEOMAP.
    EXPECT_NE(refused, std::string::npos) << good.output;
    EXPECT_EQ(good.output.find("No geographic location defined.", refused + 1), std::string::npos) << good.output;
    // No system was typed here, so the host chose one: longitude 2.2945 lies in UTM zone
    // floor(182.2945 / 6) + 1 = 31, north of the equator, which is EPSG:32631.
    EXPECT_TRUE(has(good, "The drawing lies at 48.8584, 2.2945 in EPSG:32631.")) << good.output;
    EXPECT_TRUE(has(good, "The drawing lies at -33.8568, 151.2153 in EPSG:28356.")) << good.output;
    EXPECT_TRUE(has(good, "Already signed in.")) << good.output;
    EXPECT_TRUE(has(good, "Already signed out.")) << good.output;
    // The three .get lines follow enter, pause and exit, hence 1, 0, 0. Matching them as one text
    // also shows that nothing else was printed between them.
    EXPECT_TRUE(has(good, "BLOCKEDITOR = 1\n\nBLOCKEDITOR = 0\n\nBLOCKEDITOR = 0")) << good.output;
    EXPECT_TRUE(has(good, "Plotted Drawing1.dwg.")) << good.output;
    for (const char* name : {".signin ", ".signout ", ".signin-answer ok|fail", ".cloud on|off", ".block-editor ",
                             ".geolocate LAT LON [SYSTEM]", ".menu HANDLE|last", ".menu-choose ", ".mtext [TEXT]"})
        EXPECT_TRUE(has(good, name)) << name;

    struct Bad {
        const char* line;
        const char* message;
    };
    const Bad bad[] = {
        {".signin-answer maybe\n", "Expected \"ok\" or \"fail\""},
        {".cloud 1\n", "Expected \"on\" or \"off\""},
        {".block-editor open\n", "Usage: .block-editor"},
        {".block-editor exit\n", "The block editor cannot exit now."},
        {".geolocate 48.8\n", "Usage: .geolocate LAT LON [SYSTEM]"},
        {".geolocate 1 2 EPSG:32631 extra\n", "Usage: .geolocate"},
        {".geolocate 91 0\n", "Expected a latitude (-90 to 90)"},
        {".geolocate 10 10 EPSG:999999\n", "is unknown or cannot hold that place"},
        {".menu last\n", "No object \"last\" with a context menu"},
        {".menu 3\n", "No object \"3\" with a context menu"},
        {".menu-choose Road\n", "No enabled item \"Road\""},
    };
    // A run of its own for each line keeps state from leaking: .block-editor exit fails because
    // nothing in that script entered the editor.
    for (const Bad& b : bad) {
        const ScriptRun run = runDraxelScript(b.line);
        EXPECT_NE(run.exitCode, 0) << b.line;
        EXPECT_TRUE(has(run, b.message)) << b.line << run.output;
    }
}
