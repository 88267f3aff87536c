/*
 * Answers requests for a user name and password from whichever source is ready first: a queued
 * answer, then the installed handler, then the controlling terminal if interactive use is on. With
 * none of these the request normally ends as cancelled. Each request that passes the argument
 * check is logged before it is answered, so the log also holds cancelled ones. The log, queue,
 * handler and interactive switch live in one state object behind one lock, so answers and handlers
 * must be set before the request that needs them.
 */
#include "platform/credentials_prompt.h"
#include "platform/utf8.h"

#include <fcntl.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <mutex>

namespace platform {
namespace {

struct PromptState {
    std::mutex lock;
    std::vector<CredentialsPrompt> log;
    std::deque<CredentialsAnswer> queued;
    CredentialsPromptHandler handler;
    bool interactive = false;
};

PromptState& state() {
    // Allocated once and not deleted, so calls made during static destruction still find a live
    // object and mutex.
    static PromptState* s = new PromptState;
    return *s;
}

// Reads one line from the terminal; false at end of input.
bool readLine(int fd, std::string& line) {
    line.clear();
    char c;
    for (;;) {
        ssize_t n = ::read(fd, &c, 1);
        // A read error counts as end of input. Text already read still counts as a line: "bob"
        // without a newline returns true, while an immediate end returns false.
        if (n <= 0) return !line.empty();
        if (c == '\n') return true;
        if (c != '\r') line += c;
    }
}

CredentialsAnswer askOnTerminal(const CredentialsPrompt& prompt) {
    // Downloads that meet the proxy at once ask one after the other, not into each other's
    // lines on the one terminal.
    static std::mutex terminal;
    std::lock_guard<std::mutex> turn(terminal);
    CredentialsAnswer answer;
    int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    // Without a controlling terminal the default answer goes back, as it does after an empty user
    // name.
    if (fd < 0) return answer;
    auto say = [fd](const std::string& text) { (void)!::write(fd, text.data(), text.size()); };
    say("\n" + toUtf8(prompt.caption) + "\n" + toUtf8(prompt.message) + "\n(an empty user name cancels)\nUser name: ");
    std::string user, password;
    if (readLine(fd, user) && !user.empty()) {
        say("Password: ");
        termios saved{};
        const bool haveTerm = ::tcgetattr(fd, &saved) == 0;
        if (haveTerm) {
            termios quiet = saved;
            // Only echo is turned off; line editing stays. TCSAFLUSH also drops input typed ahead,
            // so the password is read only from what is typed after echo stops.
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            ::tcsetattr(fd, TCSAFLUSH, &quiet);
        }
        const bool got = readLine(fd, password);
        // Restored whether or not the read succeeded, since the setting belongs to the terminal
        // and would outlast this call.
        if (haveTerm) ::tcsetattr(fd, TCSAFLUSH, &saved);
        say("\n");
        // An empty password is accepted when Enter was pressed; only end of input or a read error
        // before any character refuses it.
        if (got) {
            answer.accepted = true;
            answer.user = fromUtf8(user);
            answer.password = fromUtf8(password);
        }
    }
    explicit_bzero(password.data(), password.size());
    ::close(fd);
    return answer;
}

// Needs size of at least 1, because size - 1 would wrap at 0. Longer text is cut to leave room for
// the terminator: with size 4, "secret" becomes "sec".
void copyInto(const std::wstring& text, wchar_t* buffer, unsigned long size) {
    const size_t n = text.size() < size - 1 ? text.size() : size - 1;
    text.copy(buffer, n);
    buffer[n] = L'\0';
}

}  // namespace

unsigned long promptForCredentials(const CredUiInfo* info, const wchar_t* target, void* reserved,
                                   unsigned long authError, wchar_t* user, unsigned long userSize,
                                   wchar_t* password, unsigned long passwordSize, int* save,
                                   unsigned long flags) {
    if (!user || !password || userSize == 0 || passwordSize == 0) return kCredInvalidParameter;
    CredentialsPrompt prompt;
    if (info) {
        prompt.caption = info->caption;
        prompt.message = info->message;
        prompt.parent = info->parent;
    }
    if (target) prompt.target = target;
    prompt.flags = flags;
    prompt.authError = authError;
    // The user buffer is input as well as output. The length is bounded by userSize, so a buffer
    // without a terminator is not read past its end.
    prompt.initialUser.assign(user, wcsnlen(user, userSize));

    PromptState& s = state();
    CredentialsAnswer answer;
    bool answered = false;
    CredentialsPromptHandler handler;
    bool interactive;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.log.push_back(prompt);
        if (!s.queued.empty()) {
            answer = s.queued.front();
            s.queued.pop_front();
            answered = true;
        }
        // Copied under the lock, so a handler replaced meanwhile does not affect the call in
        // progress.
        handler = s.handler;
        interactive = s.interactive;
    }
    // The handler and the terminal run without the lock: they may take their time, and a
    // handler may queue answers itself.
    if (!answered && handler) {
        answer = handler(prompt);
        answered = true;
    }
    if (!answered && interactive && ::isatty(STDIN_FILENO)) answer = askOnTerminal(prompt);

    // The caller's buffers and save flag stay as they were on this path.
    if (!answer.accepted) return kCredCancelled;
    copyInto(answer.user, user, userSize);
    copyInto(answer.password, password, passwordSize);
    // Becomes 1 only if the answer asks for saving and the caller's flags do not forbid it.
    if (save) *save = answer.save && !(flags & CREDUI_FLAGS_DO_NOT_PERSIST) ? 1 : 0;
    explicit_bzero(answer.password.data(), answer.password.size() * sizeof(wchar_t));
    return kCredNoError;
}

void setCredentialsPromptHandler(CredentialsPromptHandler handler) {
    std::lock_guard<std::mutex> guard(state().lock);
    state().handler = std::move(handler);
}

void queueCredentialsAnswer(const CredentialsAnswer& answer) {
    std::lock_guard<std::mutex> guard(state().lock);
    state().queued.push_back(answer);
}

void setCredentialsPromptInteractive(bool interactive) {
    std::lock_guard<std::mutex> guard(state().lock);
    state().interactive = interactive;
}

std::vector<CredentialsPrompt> credentialsPromptLog() {
    std::lock_guard<std::mutex> guard(state().lock);
    return state().log;
}

// The handler and the interactive switch stay in force.
void clearCredentialsPrompts() {
    std::lock_guard<std::mutex> guard(state().lock);
    state().log.clear();
    state().queued.clear();
}

}  // namespace platform
