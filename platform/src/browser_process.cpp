/*
 * Runs a browser as a child process and exchanges zero-terminated messages with it over two pipes.
 * start makes a throwaway profile folder, optionally fills a certificate store in it, spawns the
 * program with the pipe ends on descriptors 3 and 4, and starts a reader thread that cuts the
 * incoming bytes into messages for the handlers. send writes from whichever thread calls it, under
 * its own lock. shutdown silences the handlers first, then ends and reaps the process, joins the
 * reader and deletes the profile; the destructor runs it too. The remaining functions look up
 * programs on the PATH and inspect processes through /proc.
 */
#include "platform/browser_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

extern char** environ;

namespace platform {

namespace {

// Must stay above 4, the highest descriptor the child is given: a pipe end that already sat on 3
// or 4 could be overwritten by the first dup2 before the second one used it.
constexpr int kFirstSpareFd = 10;

// Sole owner of a descriptor, closed on destruction; -1 means none. Copying is off because two
// owners would close the same number twice, the second time perhaps hitting a descriptor opened
// since.
struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    void reset(int f = -1) {
        if (fd >= 0) ::close(fd);
        fd = f;
    }
    int release() {
        int f = fd;
        fd = -1;
        return f;
    }
};

// A pipe whose two ends sit above the descriptors the child is given, close-on-exec.
bool makePipe(Fd& readEnd, Fd& writeEnd) {
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) return false;
    // F_DUPFD_CLOEXEC picks the lowest free number from 10 up, so the low originals can be closed
    // right after. If one duplication fails, its end holds -1 and the caller's Fd still closes the
    // other.
    readEnd.reset(fcntl(p[0], F_DUPFD_CLOEXEC, kFirstSpareFd));
    writeEnd.reset(fcntl(p[1], F_DUPFD_CLOEXEC, kFirstSpareFd));
    ::close(p[0]);
    ::close(p[1]);
    return readEnd.fd >= 0 && writeEnd.fd >= 0;
}

bool isExecutable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

// A name with a slash is tested as it stands; otherwise the first match in PATH order wins. An
// empty PATH entry, which a shell would read as the current folder, is skipped. Answers an empty
// string when nothing fits.
std::string onPath(const std::string& name) {
    if (name.find('/') != std::string::npos) return isExecutable(name) ? name : std::string();
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/local/bin:/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (dir.empty()) continue;
        std::string candidate = dir + "/" + name;
        if (isExecutable(candidate)) return candidate;
    }
    return {};
}

// Runs a program to its end without a shell; true when it exited with 0.
bool runToEnd(const std::vector<std::string>& args, std::string* error) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself instead of setting errno, hence strerror(rc).
    if (rc != 0) {
        if (error) *error = "cannot run " + args[0] + ": " + std::strerror(rc);
        return false;
    }
    int status = 0;
    // A signal can interrupt the wait; without the retry the child would stay unreaped and status
    // would be meaningless.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        if (error) *error = args[0] + " failed";
        return false;
    }
    return true;
}

// The certificates of a PEM bundle, each as its own PEM text.
std::vector<std::string> pemCertificates(const std::string& path) {
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    const std::string begin = "-----BEGIN CERTIFICATE-----", end = "-----END CERTIFICATE-----";
    std::vector<std::string> certs;
    size_t at = 0;
    while ((at = text.find(begin, at)) != std::string::npos) {
        size_t stop = text.find(end, at);
        if (stop == std::string::npos) break;
        // The length covers the end marker. With begin at 10 and the 25-character end marker at
        // 100, 115 characters are taken (10 to 124) and the search resumes at 125. A begin without
        // an end stops the scan, keeping the certificates found so far.
        certs.push_back(text.substr(at, stop + end.size() - at) + "\n");
        at = stop + end.size();
    }
    return certs;
}

// A certificate store of the browser's own in its HOME that trusts the bundle's authorities
// for servers, and nothing else of ours.
bool makeTrustStore(const std::string& profile, const std::string& pem, std::string* error) {
    std::vector<std::string> certs = pemCertificates(pem);
    if (certs.empty()) {
        if (error) *error = "no certificate in " + pem;
        return false;
    }
    if (onPath("certutil").empty()) {
        if (error) *error = "certutil is missing (Debian package libnss3-tools)";
        return false;
    }
    std::error_code ec;
    const std::string db = profile + "/.pki/nssdb";
    std::filesystem::create_directories(db, ec);
    if (ec) {
        if (error) *error = "cannot make " + db + ": " + ec.message();
        return false;
    }
    // Creates the empty database, which has to exist before the -A calls below can add to it. The
    // empty password keeps certutil from prompting.
    if (!runToEnd({"certutil", "-N", "-d", "sql:" + db, "--empty-password"}, error)) return false;
    // One file and one nickname per certificate, so a bundle of two gives authority-0 and
    // authority-1.
    for (size_t i = 0; i < certs.size(); ++i) {
        const std::string file = profile + "/authority-" + std::to_string(i) + ".pem";
        // The temporary stream is closed at the end of this statement, so the text is on file
        // before certutil reads it.
        std::ofstream(file) << certs[i];
        if (!runToEnd({"certutil", "-A", "-d", "sql:" + db, "-t", "C,,", "-n", "authority-" + std::to_string(i), "-i",
                       file},
                      error))
            return false;
    }
    return true;
}

// The old entries are dropped rather than followed by new ones, since a lookup in an environment
// with duplicates usually finds the first. The config and cache variables are redirected too,
// because they would otherwise take precedence over HOME.
std::vector<std::string> environmentWithHome(const std::string& home) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        std::string entry = *e;
        if (entry.rfind("HOME=", 0) == 0 || entry.rfind("XDG_CONFIG_HOME=", 0) == 0 ||
            entry.rfind("XDG_CACHE_HOME=", 0) == 0)
            continue;
        env.push_back(entry);
    }
    env.push_back("HOME=" + home);
    env.push_back("XDG_CONFIG_HOME=" + home + "/.config");
    env.push_back("XDG_CACHE_HOME=" + home + "/.cache");
    return env;
}

// What a /proc file holds, or what could be read of it: a process may end while it is read,
// and then the read fails with ESRCH rather than reaching its end.
std::string readProcFile(const std::string& path) {
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buf[4096];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            text.append(buf, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    close(fd);
    return text;
}

// The state letter stands two characters after the closing parenthesis of the program name: in "42
// (sh) Z 1" the parenthesis is at 6 and the Z at 8. The last parenthesis is searched for because
// the name itself may contain some. An unreadable or cut-off line counts as gone.
bool zombieOrGone(pid_t pid) {
    const std::string line = readProcFile("/proc/" + std::to_string(pid) + "/stat");
    if (line.empty()) return true;
    size_t paren = line.rfind(')');
    return paren == std::string::npos || paren + 2 >= line.size() || line[paren + 2] == 'Z';
}

}  // namespace

// State shared between the callers and the reader thread. sendLock guards toBrowser, and
// handlerLock guards handlersOff. They are separate so that a handler may call send.
struct BrowserProcess::Impl {
    Fd toBrowser;    // we write, the browser reads on its 3
    Fd fromBrowser;  // the browser writes on its 4, we read
    Fd exitWatch;    // readable once the browser process has ended
    std::mutex sendLock;
    std::thread reader;
    MessageHandler onMessage;
    ClosedHandler onClosed;
    std::mutex handlerLock;  // held while a handler runs, so shutdown can cut them off
    bool handlersOff = false;
    // Set once the pid has been waited for. From then on the system may give the number to another
    // process, so it must not be signalled again.
    bool reaped = false;
    int status = 0;
};

std::unique_ptr<BrowserProcess> BrowserProcess::start(const BrowserLaunch& launch, MessageHandler onMessage,
                                                      ClosedHandler onClosed, std::string* error) {
    auto fail = [error](const std::string& why) -> std::unique_ptr<BrowserProcess> {
        if (error) *error = why;
        return nullptr;
    };
    std::string program = onPath(launch.executable);
    if (program.empty()) return fail("browser program not found: " + launch.executable);

    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/draxel-browser-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    // mkdtemp replaces the X's in place, which is why the pattern was copied into a writable,
    // zero-terminated buffer.
    if (!mkdtemp(buf.data())) return fail(std::string("cannot make a browser profile folder: ") + std::strerror(errno));

    std::unique_ptr<BrowserProcess> p(new BrowserProcess);
    p->m_profile = buf.data();
    p->m_impl = std::make_unique<Impl>();
    Impl& d = *p->m_impl;
    d.onMessage = std::move(onMessage);
    d.onClosed = std::move(onClosed);
    // For failures after the folder exists and before the browser runs. The path is cleared so
    // that the destructor, which runs when p goes out of scope, has no folder left to remove.
    auto failClean = [&](const std::string& why) {
        std::error_code ec;
        std::filesystem::remove_all(p->m_profile, ec);
        p->m_profile.clear();
        return fail(why);
    };
    std::string why;
    if (!launch.trustedAuthorityPem.empty() && !makeTrustStore(p->m_profile, launch.trustedAuthorityPem, &why))
        return failClean("cannot set up the browser's trust: " + why);

    Fd childReads, childWrites;
    if (!makePipe(childReads, d.toBrowser) || !makePipe(d.fromBrowser, childWrites))
        return failClean("cannot make the browser's pipe");

    std::vector<std::string> args = {program,
                                     "--remote-debugging-pipe",
                                     "--user-data-dir=" + p->m_profile,
                                     "--no-first-run",
                                     "--no-default-browser-check",
                                     "--disable-breakpad",
                                     "--disable-dev-shm-usage",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--disable-quic",
                                     "--disable-extensions",
                                     "--disable-default-apps",
                                     "--password-store=basic",
                                     "--force-color-profile=srgb",
                                     "--mute-audio"};
    // The sandbox needs user namespaces a root process does not get.
    if (geteuid() == 0) args.push_back("--no-sandbox");
    // Added after the built-in switches and before the start page.
    for (const std::string& a : launch.extraArguments) args.push_back(a);
    if (launch.headless) {
        if (program.find("headless-shell") == std::string::npos) args.push_back("--headless");
        args.push_back("about:blank");
    } else {
        args.push_back("--test-type");
        args.push_back("--app=about:blank");
    }
    // argv and envp point into args and env, so neither vector may change between here and the
    // spawn.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = environmentWithHome(p->m_profile);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    // The child performs these actions in the order added: standard streams to /dev/null, pipe
    // ends copied to 3 and 4, then everything from 5 up closed, including the ends just copied
    // from. The copies lack the close-on-exec flag and so survive into the browser.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, childReads.fd, 3);
    posix_spawn_file_actions_adddup2(&actions, childWrites.fd, 4);
    posix_spawn_file_actions_addclosefrom_np(&actions, 5);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Its own process group, so everything it starts can be ended together.
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // A blocked or ignored signal would be inherited through exec; the browser starts with nothing
    // blocked and default handling instead.
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return failClean("cannot start " + program + ": " + std::strerror(rc));
    p->m_pid = pid;
    // Our copies of the browser's ends have to go: while we held the write end ourselves, the
    // reader would never see the end of the pipe.
    childReads.reset();
    childWrites.reset();

    BrowserProcess* self = p.get();
    // The browser's helpers may keep the pipe open after the browser itself died: its end is
    // watched on its own.
    d.exitWatch.reset(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
    // The thread uses the raw pointer, which stays valid because shutdown joins it before the
    // object is destroyed.
    d.reader = std::thread([self] {
        Impl& i = *self->m_impl;
        std::string pending;
        char chunk[65536];
        bool exited = false;
        for (;;) {
            pollfd fds[2] = {{i.fromBrowser.fd, POLLIN, 0}, {i.exitWatch.fd, POLLIN, 0}};
            // Without a process descriptor only the pipe is polled, and the loop ends when its
            // last writer closes. After the exit the timeout becomes 0, so what is already in the
            // pipe is still drained without waiting on helpers.
            const int ready = poll(fds, i.exitWatch.fd >= 0 ? 2 : 1, exited ? 0 : -1);
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0) break;
            if (ready == 0) break;  // exited and nothing more to read
            if (fds[1].revents) {
                exited = true;
                // A process descriptor stays readable after the exit. Left in the set, it would
                // make each poll return at once and the "nothing more to read" case would never
                // come.
                i.exitWatch.reset();
            }
            // Only the exit woke us, so a read here could block.
            if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = ::read(i.fromBrowser.fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            pending.append(chunk, static_cast<size_t>(n));
            size_t start = 0, nul;
            // A read may hold several messages or part of one. From "ab", zero, "cd" the handler
            // gets "ab" and "cd" stays pending; a following "e", zero completes "cde".
            while ((nul = pending.find('\0', start)) != std::string::npos) {
                std::string message = pending.substr(start, nul - start);
                start = nul + 1;
                // Taken anew for each message, so shutdown waits for at most the handler now
                // running and no later one starts. A handler must not call shutdown itself: it
                // would wait for this very lock.
                std::lock_guard lock(i.handlerLock);
                if (!i.handlersOff && i.onMessage) i.onMessage(std::move(message));
            }
            pending.erase(0, start);
        }
        self->m_closed = true;
        std::lock_guard lock(i.handlerLock);
        if (!i.handlersOff && i.onClosed) i.onClosed();
    });
    return p;
}

BrowserProcess::~BrowserProcess() {
    if (m_impl) shutdown(0);
}

// The message must not contain a zero byte, since that marks its end. The lock is held until the
// last byte is written, as a pipe may take a long message in pieces and two senders' pieces must
// not mix. False once shutdown has closed the pipe or when writing fails.
bool BrowserProcess::send(const std::string& message) {
    Impl& d = *m_impl;
    std::lock_guard lock(d.sendLock);
    if (d.toBrowser.fd < 0) return false;
    std::string framed = message;
    framed.push_back('\0');
    size_t done = 0;
    while (done < framed.size()) {
        ssize_t n = ::write(d.toBrowser.fd, framed.data() + done, framed.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// A timeout of 0 does not wait and a negative one waits without limit. A repeated call finds the
// process reaped and the reader joined, and does no harm.
void BrowserProcess::shutdown(int timeoutMs) {
    Impl& d = *m_impl;
    {
        std::lock_guard lock(d.handlerLock);
        d.handlersOff = true;
    }
    // Nothing else here waits for the browser, so even after it died its pid stays reserved until
    // this block reaps it.
    if (m_pid > 0 && !d.reaped) {
        // Wait for the browser's own end; a process descriptor wakes us exactly when it does.
        int pidfd = static_cast<int>(syscall(SYS_pidfd_open, m_pid, 0));
        if (pidfd >= 0) {
            pollfd pfd{pidfd, POLLIN, 0};
            while (poll(&pfd, 1, timeoutMs) < 0 && errno == EINTR) {
            }
            ::close(pidfd);
        }
        {
            std::lock_guard lock(d.sendLock);
            d.toBrowser.reset();  // a browser still running ends on the closed pipe
        }
        // Takes the status if the browser has already ended. Otherwise the whole group is killed,
        // a negative pid naming the group that start made the browser lead, and the wait then
        // blocks until it is gone.
        if (waitpid(m_pid, &d.status, WNOHANG) != m_pid) {
            kill(-m_pid, SIGKILL);
            while (waitpid(m_pid, &d.status, 0) < 0 && errno == EINTR) {
            }
        }
        d.reaped = true;
        // Helpers it started that outlived it.
        kill(-m_pid, SIGKILL);
    }
    {
        std::lock_guard lock(d.sendLock);
        d.toBrowser.reset();
    }
    // The join comes before fromBrowser is closed, because the reader still polls and reads that
    // descriptor.
    if (d.reader.joinable()) d.reader.join();
    d.fromBrowser.reset();
    if (!m_profile.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_profile, ec);
    }
}

// The order of the candidates is the order of preference; empty when none is found.
std::string findBrowserProgram(const std::vector<std::string>& candidates) {
    for (const std::string& c : candidates) {
        std::string found = onPath(c);
        if (!found.empty()) return found;
    }
    return {};
}

// The check for a positive pid matters because kill reads 0 and negative numbers as process
// groups. Signal 0 only tests and also succeeds for a zombie, hence the look at its state.
bool processAlive(pid_t pid) { return pid > 0 && kill(pid, 0) == 0 && !zombieOrGone(pid); }

bool anyProcessMentions(const std::string& text) {
    DIR* proc = opendir("/proc");
    if (!proc) return false;
    bool found = false;
    const std::string self = std::to_string(getpid());
    while (dirent* e = readdir(proc)) {
        // Only the numeric folders are processes. Our own is left out, as our command line may
        // hold the text as well.
        if (e->d_name[0] < '0' || e->d_name[0] > '9' || self == e->d_name) continue;
        const std::string cmdline = readProcFile(std::string("/proc/") + e->d_name + "/cmdline");
        // Arguments in cmdline are separated by zero bytes, so a text with a space matches only
        // within a single argument.
        if (cmdline.find(text) != std::string::npos && !zombieOrGone(std::atoi(e->d_name))) {
            found = true;
            break;
        }
    }
    closedir(proc);
    return found;
}

}  // namespace platform
