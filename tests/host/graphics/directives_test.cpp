// The command-line host's viewport, view, layout, line and picture directives, run from a
// script as a user would.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "draxel_testing/graphics.h"
#include "support/draxel_run.h"

using test_support::runDraxelScript;
using test_support::ScriptRun;

namespace {

bool has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

}  // namespace

TEST(GraphicsDirectives, ChangeViewsAndViewportsAndWritePictures) {
    ASSERT_TRUE(std::filesystem::exists(std::string(MAPPIX_BIN_DIR) + "/draxel")) << "build draxel_cli first";
    // The process id in the name keeps the pictures of test runs going on at the same time apart.
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("graphics_directives_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string model = (dir / "model.png").string(), window = (dir / "window.png").string();
    // The order matters: the views are changed before the split halves the window, and the
    // pictures are written before the layout switch, so they show model space. The session goes
    // back to Model before the join.
    const ScriptRun run = runDraxelScript(".line -40 -30 40 30\n"
                                          ".line 0 0 5 40 30 5\n"
                                          ".view zoom 2\n"
                                          ".view twist 90\n"
                                          ".view orbit 30 -45\n"
                                          ".view perspective on 35\n"
                                          ".view interactive on\n"
                                          ".view pan 1 2\n"
                                          ".viewports split v\n"
                                          ".viewports current 3\n"
                                          ".get CVPORT\n"
                                          ".render 2 " + model + "\n"
                                          ".render window " + window + "\n"
                                          ".layout Layout1\n"
                                          ".get TILEMODE\n"
                                          ".viewports\n"
                                          ".layout\n"
                                          ".layout Model\n"
                                          ".viewports join\n");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // Centre 0,0 and a parallel view fit the state after the zoom and before the perspective and
    // pan directives change both.
    EXPECT_TRUE(has(run.output, "height 50  centre 0,0  parallel")) << run.output;
    EXPECT_TRUE(has(run.output, "twist 90")) << run.output;
    EXPECT_TRUE(has(run.output, "perspective lens 35")) << run.output;
    EXPECT_TRUE(has(run.output, "perspective lens 35  interactive")) << run.output;
    // The vertical split cuts the 800 x 600 window into halves of 400 x 600. Viewport 3 has the
    // right one and the star of the current viewport; viewport 2 keeps the left one, which is why
    // its picture is 400 wide.
    EXPECT_TRUE(has(run.output, "  3*  model space  pixels 400,0-800,600")) << run.output;
    EXPECT_TRUE(has(run.output, "CVPORT = 3")) << run.output;
    EXPECT_TRUE(has(run.output, "Wrote " + model + " (400 x 600).")) << run.output;
    EXPECT_TRUE(has(run.output, "TILEMODE = 0")) << run.output;
    EXPECT_TRUE(has(run.output, "  1*  paper space  pixels 0,0-800,600")) << run.output;
    // The star marks the current layout. Layout1 has it because the list was asked for before the
    // return to Model.
    EXPECT_TRUE(has(run.output, "Layouts: Model Layout1* Layout2")) << run.output;
    EXPECT_TRUE(has(run.output, "Host leak report: nothing left behind")) << run.output;
    draxel_testing::Picture pic;
    ASSERT_TRUE(draxel_testing::readPng(model, pic));
    EXPECT_EQ(pic.width, 400);
    // The window picture takes in both halves, so it is 800 wide.
    ASSERT_TRUE(draxel_testing::readPng(window, pic));
    EXPECT_EQ(pic.width, 800);
    std::filesystem::remove_all(dir);

    // Each mistake says how it is used and fails the session.
    const char* bad[] = {".view spin 3\n", ".view zoom 0\n", ".view perspective maybe\n", ".viewports split x\n",
                         ".viewports current 9\n", ".layout Nowhere\n", ".line 1 2 3\n", ".render 7 /tmp/x.png\n",
                         ".render 2\n"};
    // Matched with bad by index, nine entries each: a directive added to one list needs its
    // message at the same place in the other.
    const char* says[] = {"Usage: .view", "Usage: .view", "Usage: .view", "Usage: .viewports", "No viewport 9 is shown.",
                          "No layout \"Nowhere\"", "Usage: .line", "No viewport 7 is shown.", "Usage: .render"};
    for (size_t i = 0; i < std::size(bad); ++i) {
        // Each mistake gets a session of its own, so that the failing exit code can be put down to
        // that one line.
        const ScriptRun r = runDraxelScript(bad[i]);
        EXPECT_NE(r.exitCode, 0) << bad[i];
        EXPECT_TRUE(has(r.output, says[i])) << bad[i] << r.output;
    }
    const ScriptRun help = runDraxelScript(".help\n");
    for (const char* d : {".view pan", ".viewports [list", ".layout [NAME]", ".line X1", ".render VIEWPORT"})
        EXPECT_TRUE(has(help.output, d)) << d;
}
