#include "platform/shell_open.h"
#include "platform/utf8.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

extern char** environ;

namespace platform {

namespace {

struct Opener {
    std::mutex mutex;
    std::condition_variable ended;
    std::string program;
    int running = 0;
};

// Never destroyed: reaper threads may still be waiting when the process ends.
Opener& opener() {
    static Opener* o = new Opener;
    return *o;
}

}  // namespace

void setShellOpener(const std::string& program) {
    std::lock_guard lock(opener().mutex);
    opener().program = program;
}

std::string shellOpener() {
    {
        std::lock_guard lock(opener().mutex);
        if (!opener().program.empty()) return opener().program;
    }
    const char* env = std::getenv("DRAXEL_SHELL_OPENER");
    if (env && *env) return env;
    return "xdg-open";
}

bool shellOpen(const std::wstring& address) {
    // A leading '-' would be taken for an option of the opener.
    if (address.empty() || address[0] == L'-') return false;
    std::string program = shellOpener();
    std::string arg = toUtf8(address);
    char* argv[] = {program.data(), arg.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
    Opener& o = opener();
    {
        std::lock_guard lock(o.mutex);
        ++o.running;
    }
    // The opener may stay until the browser it started ends; reap it without blocking anyone.
    std::thread([pid, &o] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        std::lock_guard lock(o.mutex);
        --o.running;
        o.ended.notify_all();
    }).detach();
    return true;
}

void waitForShellOpens() {
    Opener& o = opener();
    std::unique_lock lock(o.mutex);
    o.ended.wait(lock, [&] { return o.running == 0; });
}

}  // namespace platform
