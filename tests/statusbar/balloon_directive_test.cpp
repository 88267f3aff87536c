// The command-line host's balloon directive, run from a script.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/draxel_run.h"

namespace {

using test_support::runDraxelScript;
using test_support::ScriptRun;

// The directive is checked through whole runs of the command-line host: once for its entry in the
// help, then once for each line that must fail with its message.
TEST(BalloonDirective, IsListedAndExplainsWhatItCannotDo) {
    ASSERT_TRUE(std::filesystem::exists(std::string(MAPPIX_BIN_DIR) + "/draxel")) << "build draxel_cli first";
    const ScriptRun help = runDraxelScript(".help\n");
    EXPECT_EQ(help.exitCode, 0) << help.output;
    EXPECT_NE(help.output.find(".balloon close|timeout|link"), std::string::npos) << help.output;

    struct Case {
        const char* line;
        const char* message;
    };
    // Valid words fail here only because no balloon is open, whereas a missing or unknown word
    // gets the usage text.
    const Case cases[] = {
        {".balloon close", "No balloon is open."},
        {".balloon link", "No balloon is open."},
        {".balloon", "Usage: .balloon close|timeout|link"},
        {".balloon open", "Usage: .balloon close|timeout|link"},
    };
    for (const Case& c : cases) {
        // A fresh run for each line means no earlier line can have opened a balloon or set the
        // exit code.
        const ScriptRun bad = runDraxelScript(std::string(c.line) + "\n");
        EXPECT_NE(bad.exitCode, 0) << c.line;
        EXPECT_NE(bad.output.find(c.message), std::string::npos) << c.line << "\n" << bad.output;
    }
}

}  // namespace
