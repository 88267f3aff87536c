/*
 * Starts the imagery-server program as a child whose standard output is a pipe, then reads that
 * pipe until the child has printed the path of its certificate authority, collecting address and
 * key on the way. The read end stays in m_out until destruction, so later output still has a
 * reader. m_pid is above zero only between a successful spawn and stop(), which terminates and
 * reaps the child; a second stop() does nothing.
 */
#include "support/imagery_server_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace {

bool take(const std::string& line, const std::string& prefix, std::string& value) {
    if (line.rfind(prefix, 0) != 0) return false;
    value = line.substr(prefix.size());
    return true;
}

bool fail(std::string& error, const std::string& why) {
    error = why;
    return false;
}

}  // namespace

ImageryServerProcess::~ImageryServerProcess() {
    stop();
    if (m_out) std::fclose(m_out);
}

void ImageryServerProcess::stop() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
}

bool ImageryServerProcess::start(const std::string& dir, std::string& error, const std::vector<std::string>& extra) {
    int out[2];
    if (::pipe(out) != 0) return fail(error, "no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string program = std::string(MAPPIX_BIN_DIR) + "/imagery-server";
    std::vector<std::string> args = {program, "--port", "0", "--out-dir", dir, "--key", "livemap-test", "--product-key", ""};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    // argv and envp hold pointers into the strings of args and env, so neither vector may change
    // between these loops and the spawn.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Its own leak check would only report the fonts it keeps.
    std::vector<std::string> env = {"ASAN_OPTIONS=detect_leaks=0"};
    // An inherited ASAN_OPTIONS is left out so that the child sees only the entry above.
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("ASAN_OPTIONS=", 0) != 0) env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const int spawned = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    // The parent's copy of the write end is closed before reading. While it stayed open, fgets
    // would wait forever on a child that exited early instead of reaching end of file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // After a failed spawn the pid is unspecified; -1 keeps stop() from signalling an unrelated
    // process.
    if (spawned != 0) m_pid = -1;
    m_out = ::fdopen(out[0], "r");
    if (spawned != 0 || !m_out) return fail(error, "cannot start " + program);
    char line[512];
    while (std::fgets(line, sizeof line, m_out)) {
        std::string text(line);
        // For a line of nothing but line ends, find_last_not_of gives npos, and npos + 1 is 0, so
        // the whole text is erased.
        text.erase(text.find_last_not_of("\r\n") + 1);
        if (take(text, "imagery-server: listening on https://", hostPort)) continue;
        if (take(text, "imagery-server: key ", key)) continue;
        // This line ends the wait, so hostPort and key are filled only if their lines came before
        // it.
        if (take(text, "imagery-server: certificate authority ", caPath)) return true;
    }
    return fail(error, "the service did not start");
}

}  // namespace testsupport
