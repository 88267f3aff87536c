#pragma once
// Runs the command-line host on a script, as a user would, and collects what it printed.

#include <string>

namespace test_support {

struct ScriptRun {
    int exitCode;  // draxel's exit code; -1 when it did not exit normally
    std::string output;
};

// Writes the script to a private temporary file and runs draxel on it.
ScriptRun runDraxelScript(const std::string& script);

}  // namespace test_support
