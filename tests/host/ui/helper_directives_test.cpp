// The command-line host's task-dialog directive and its UNDO and REDO, run from a script.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/draxel_run.h"

using test_support::runDraxelScript;
using test_support::ScriptRun;

// Feeds .dialog lines and undo commands to the command-line host, first a script it must accept,
// then lines it must refuse with the usage text.
TEST(HelperDirectives, DialogAnswersAndUndoLinesAreTaken) {
    ASSERT_TRUE(std::filesystem::exists(std::string(MAPPIX_BIN_DIR) + "/draxel")) << "build draxel_cli first";
    const ScriptRun good = runDraxelScript(".dialog Mappix.Remove yes\n.dialog Mappix.UnitMismatch 1002\n"
                                           ".dialog default cancel\nUNDO\nREDO\n");
    EXPECT_EQ(good.exitCode, 0) << good.output;
    EXPECT_NE(good.output.find("Nothing to undo."), std::string::npos) << good.output;
    EXPECT_NE(good.output.find("Nothing to redo."), std::string::npos) << good.output;

    // Each line gets its own run, so each refusal shows in its own exit code. They cover an
    // unknown button word, absent arguments, and a number with a letter behind it.
    for (const char* line : {".dialog Mappix.Remove maybe\n", ".dialog\n", ".dialog Mappix.Remove 6x\n"}) {
        const ScriptRun bad = runDraxelScript(line);
        EXPECT_NE(bad.exitCode, 0) << line;
        EXPECT_NE(bad.output.find("Usage: .dialog ID BUTTON"), std::string::npos) << line << bad.output;
    }
}
