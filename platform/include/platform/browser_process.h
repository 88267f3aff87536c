#pragma once
// A web browser process spoken to over its debugging pipe: the browser reads NUL-terminated
// messages on its descriptor 3 and writes them on its descriptor 4. Each process gets a
// profile folder of its own (also its HOME), made fresh and removed when the process has
// ended. When this process dies the pipe closes and the browser ends with it.

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct BrowserLaunch {
    std::string executable;  // a path, or a name looked up on the PATH
    bool headless = true;    // false: an application window on the display
    // PEM file of the one certificate authority the browser's pages trust besides none;
    // empty: no authority of our own.
    std::string trustedAuthorityPem;
    std::vector<std::string> extraArguments;
};

class BrowserProcess {
public:
    // Called on the reader thread with each message, then once with closed() true when the
    // pipe has ended (the browser exited or closed it).
    using MessageHandler = std::function<void(std::string message)>;
    using ClosedHandler = std::function<void()>;

    // Starts the browser; null with a message when the profile, the trust store or the
    // process cannot be made.
    static std::unique_ptr<BrowserProcess> start(const BrowserLaunch& launch, MessageHandler onMessage,
                                                 ClosedHandler onClosed, std::string* error);
    ~BrowserProcess();  // shutdown(0)
    BrowserProcess(const BrowserProcess&) = delete;
    BrowserProcess& operator=(const BrowserProcess&) = delete;

    // Sends one message (without its NUL); false once the pipe is closed. Any thread.
    bool send(const std::string& message);
    // Waits up to the time-out for the browser to end by itself (after it was asked to close),
    // then closes the pipe and kills whatever of its process group is left, reaps it, joins
    // the reader and removes the profile folder. Handlers are not called after it returns.
    void shutdown(int timeoutMs);

    pid_t pid() const { return m_pid; }
    const std::string& profileFolder() const { return m_profile; }
    bool closed() const { return m_closed.load(); }

    struct Impl;

private:
    BrowserProcess() = default;
    std::unique_ptr<Impl> m_impl;
    pid_t m_pid = -1;
    std::string m_profile;
    std::atomic<bool> m_closed{false};
};

// The browser program: a path or name found on the PATH, tried in order; empty when none.
std::string findBrowserProgram(const std::vector<std::string>& candidates);

// Whether a browser process with that id, or any process whose command line names the
// folder, still runs (tests check that none survives).
bool processAlive(pid_t pid);
bool anyProcessMentions(const std::string& text);

}  // namespace platform
