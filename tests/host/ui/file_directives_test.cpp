// The command-line host's file dialog, answered from a script.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/draxel_run.h"

using test_support::runDraxelScript;
using test_support::ScriptRun;

TEST(FileDirectives, ScriptLinesAnswerTheFileDialogsInOrder) {
    ASSERT_TRUE(std::filesystem::exists(std::string(MAPPIX_BIN_DIR) + "/draxel")) << "build draxel_cli first";
    // Relative paths are expected under the current directory, with "maps/../maps" reduced to
    // "maps".
    const std::string here = std::filesystem::current_path().string();
    const ScriptRun run = runDraxelScript(
        ".file maps/../maps/Opera.KMZ\n"
        ".file \"/data/my maps/site 2.kml\"\n"
        ".file /data/site.kmz 0\n"
        ".file cancel\n"
        ".file /data/site.kml 5\n"
        ".file-dialog *.kml *.kmz\n.file-dialog *.kml *.kmz\n.file-dialog *.kml *.kmz\n"
        ".file-dialog *.kml *.kmz\n.file-dialog *.kml *.kmz\n.help\n");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // Opera.KMZ gets filter 1 because *.kmz matches whatever the case; site.kmz keeps the 0 given
    // explicitly.
    const std::string expected[] = {
        "[Open] " + here + "/maps/Opera.KMZ (filter 1)",
        "Chosen: " + here + "/maps/Opera.KMZ, filter 1 (*.kmz)",
        "Chosen: /data/my maps/site 2.kml, filter 0 (*.kml)",
        "Chosen: /data/site.kmz, filter 0 (*.kml)",
        "[Open] Cancel\n\nNothing chosen.",
        "[Open] Cancel\n\nNothing chosen.",  // the dialog has no filter 5
        ".file PATH [FILTER-INDEX] | cancel",
        ".file-dialog [PATTERN...]",
    };
    // The search resumes after each hit, so order counts and the two equal cancel lines need two
    // separate occurrences.
    size_t at = 0;
    for (const std::string& line : expected) {
        const size_t found = run.output.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << "\n" << run.output;
        if (found != std::string::npos) at = found + line.size();
    }

    const ScriptRun bad = runDraxelScript(".file\n");
    EXPECT_NE(bad.exitCode, 0);
    EXPECT_NE(bad.output.find("Usage: .file PATH [FILTER-INDEX] | .file cancel"), std::string::npos) << bad.output;
}
