#include "support/draxel_run.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace test_support {

ScriptRun runDraxelScript(const std::string& script) {
    // mkdtemp makes a fresh folder only this user can enter, so no other process can put a
    // script of its own (or a link) where draxel will read.
    std::string pattern = (std::filesystem::temp_directory_path() / "draxel_run_XXXXXX").string();
    if (!mkdtemp(pattern.data())) return {-1, "cannot create a temporary folder"};
    const std::filesystem::path dir = pattern;
    const std::filesystem::path file = dir / "session.drx";
    std::ofstream(file) << script;
    const std::string command = std::string(MAPPIX_BIN_DIR) + "/draxel --script '" + file.string() + "' 2>/dev/null";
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

}  // namespace test_support
