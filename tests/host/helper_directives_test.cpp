// The command-line host's task-dialog directive and its UNDO and REDO, run from a script.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Runs the command-line program on scripts and judges it by its exit code and standard output.
// runScript writes the text to a temporary file, runs the program to its end and returns both
// results in a ScriptRun. The test then passes it one script that must succeed and three malformed
// directives that must not.
struct ScriptRun {
    int exitCode;
    std::string output;
};

ScriptRun runScript(const std::string& script) {
    // Calls in one process share this directory and remove it at the end, so they must not
    // overlap.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("helpers_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "session.drx";
    // The unnamed stream closes at the end of this statement, so the script is on disk before the
    // program opens it.
    std::ofstream(file) << script;
    const std::string command = std::string(MAPPIX_BIN_DIR) + "/draxel --script " + file.string() + " 2>/dev/null";
    // The -1 stays when the pipe cannot be opened. It also counts as nonzero, so the bad lines are
    // checked for their usage text too.
    ScriptRun run{-1, ""};
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buf[512];
        while (size_t n = fread(buf, 1, sizeof buf, pipe)) run.output.append(buf, n);
        int status = pclose(pipe);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::filesystem::remove_all(dir);
    return run;
}

}  // namespace

TEST(HelperDirectives, DialogAnswersAndUndoLinesAreTaken) {
    ASSERT_TRUE(std::filesystem::exists(std::string(MAPPIX_BIN_DIR) + "/draxel")) << "build draxel_cli first";
    const ScriptRun good = runScript(".dialog Mappix.Remove yes\n.dialog Mappix.UnitMismatch 1002\n"
                                     ".dialog default cancel\nUNDO\nREDO\n");
    EXPECT_EQ(good.exitCode, 0) << good.output;
    EXPECT_NE(good.output.find("Nothing to undo."), std::string::npos) << good.output;
    EXPECT_NE(good.output.find("Nothing to redo."), std::string::npos) << good.output;

    // In turn: a word that is no button, no arguments at all, and a number with a letter after it.
    for (const char* line : {".dialog Mappix.Remove maybe\n", ".dialog\n", ".dialog Mappix.Remove 6x\n"}) {
        const ScriptRun bad = runScript(line);
        EXPECT_NE(bad.exitCode, 0) << line;
        EXPECT_NE(bad.output.find("Usage: .dialog ID BUTTON"), std::string::npos) << line << bad.output;
    }
}
