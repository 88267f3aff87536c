// The command-line host's sensor directives, run from a script as the example sessions run them.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/draxel_run.h"

namespace {

using test_support::ScriptRun;
using test_support::runDraxelScript;

// Scripts are fed to the built command-line host and judged by exit code and output, so the
// executable has to exist first. The good script runs all its lines in one process and must exit
// with 0; altitude and error radius may be left out. Each bad line gets a run of its own, so that
// a nonzero exit code belongs to that line alone. The cases cover a value out of range (95
// degrees, status 5, radius -1), a missing longitude, text in place of a number and an unknown
// word.
TEST(SensorDirectives, GoodLinesAreTakenAndBadOnesExplained) {
    ASSERT_TRUE(std::filesystem::exists(std::string(MAPPIX_BIN_DIR) + "/draxel")) << "build draxel_cli first";
    const ScriptRun good = runDraxelScript(
        ".location-fix -33.8568 151.2153 12 30\n.location-fix 48.8584 2.2945\n.location-status 0\n"
        ".location-status 4\n.location-permission refused\n.location-permission granted\n"
        ".location-sensor missing\n.pump\n");
    EXPECT_EQ(good.exitCode, 0) << good.output;
    EXPECT_EQ(good.output.find("Expected"), std::string::npos) << good.output;

    struct Case {
        const char* line;
        const char* message;
    };
    const Case cases[] = {
        {".location-fix 95 0", "Expected a latitude (-90 to 90) and a longitude (-180 to 180) in degrees."},
        {".location-fix 10", "Expected a latitude (-90 to 90) and a longitude (-180 to 180) in degrees."},
        {".location-fix 10 20 high", "The altitude must be a number of metres."},
        {".location-fix 10 20 5 -1", "The error radius must be a number of metres, 0 or more."},
        {".location-status 5", "Expected a status from 0 to 4."},
        {".location-permission maybe", "Expected \"granted\" or \"refused\", got \"maybe\"."},
    };
    for (const Case& c : cases) {
        const ScriptRun bad = runDraxelScript(std::string(c.line) + "\n");
        EXPECT_NE(bad.exitCode, 0) << c.line;
        EXPECT_NE(bad.output.find(c.message), std::string::npos) << c.line << "\n" << bad.output;
    }
}

}  // namespace
