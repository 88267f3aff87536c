// The command-line host's cursor directive, run from a script.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/draxel_run.h"

namespace {

using test_support::runDraxelScript;
using test_support::ScriptRun;

// Short scripts of directives are fed to the command-line program, and its exit code and printed
// output are checked for the cursor directive's messages. One script covers the calls that
// succeed, and each faulty line then runs in a script of its own, so that its failing exit code
// can be tied to it.
bool has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

TEST(CursorDirective, MovesTheCursorAndExplainsWhatItCannotDo) {
    ASSERT_TRUE(std::filesystem::exists(std::string(MAPPIX_BIN_DIR) + "/draxel")) << "build draxel_cli first";
    const ScriptRun run = runDraxelScript(".help\n.cursor 2 420 290\n.viewports split v\n.cursor 3 10 10\n");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(has(run.output, ".cursor VIEWPORT X Y")) << run.output;
    // The point follows from the default view: (420, 290) is 20 pixels right of and 10 above the
    // middle (400, 300). At 6 pixels a unit that is 20/6 = 3.33333 and 10/6 = 1.66667.
    EXPECT_TRUE(has(run.output, "No tooltip at 3.33333,1.66667,0.")) << run.output;
    // A viewport that is shown but not current is no error: the script still exits with 0. A
    // viewport that doesn't exist, as in the cases below, is one.
    EXPECT_TRUE(has(run.output, "Viewport 3 is not the current viewport: no input point.")) << run.output;

    struct Case {
        const char* line;
        const char* message;
    };
    const Case cases[] = {
        {".cursor", "Usage: .cursor VIEWPORT X Y"},
        {".cursor 2 10", "Usage: .cursor VIEWPORT X Y"},
        {".cursor 2 10 10 10", "Usage: .cursor VIEWPORT X Y"},
        {".cursor 9 10 10", "No viewport 9 is shown."},
        {".cursor 2 900 10", "The point 900,10 lies outside viewport 2 (800 x 600 pixels)."},
    };
    for (const Case& c : cases) {
        const ScriptRun bad = runDraxelScript(std::string(c.line) + "\n");
        EXPECT_NE(bad.exitCode, 0) << c.line;
        EXPECT_TRUE(has(bad.output, c.message)) << c.line << "\n" << bad.output;
    }
}

}  // namespace
