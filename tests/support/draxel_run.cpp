#include "support/draxel_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace test_support {

ScriptRun runDraxelScript(const std::string& script) {
    static std::atomic<int> counter{0};
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("draxel_run_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
    std::filesystem::create_directories(dir);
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
