#pragma once
// The operating system's credential prompt, in small. Each prompt is recorded (caption,
// message, target, flags; never what was typed) and answered, in this order, by an answer a
// test or a script queued, by the installed handler, or, when the host runs interactively,
// on the terminal (/dev/tty, the password unechoed). With none of these the prompt is
// cancelled, so an unattended run never waits for a user.

#include <functional>
#include <string>
#include <vector>

namespace platform {

constexpr unsigned long CREDUI_FLAGS_DO_NOT_PERSIST = 0x2;
constexpr unsigned long CREDUI_FLAGS_ALWAYS_SHOW_UI = 0x80;
constexpr unsigned long CREDUI_FLAGS_GENERIC_CREDENTIALS = 0x40000;

// Answers, with the system's numbers.
constexpr unsigned long kCredNoError = 0;
constexpr unsigned long kCredInvalidParameter = 87;
constexpr unsigned long kCredCancelled = 1223;

struct CredUiInfo {
    void* parent = nullptr;
    std::wstring message;
    std::wstring caption;
    void* banner = nullptr;
};

// Fills user and password (each at most size - 1 characters and a terminating zero) and
// answers kCredNoError, or kCredCancelled. The buffers keep their content on cancel.
unsigned long promptForCredentials(const CredUiInfo* info, const wchar_t* target, void* reserved,
                                   unsigned long authError, wchar_t* user, unsigned long userSize,
                                   wchar_t* password, unsigned long passwordSize, int* save,
                                   unsigned long flags);

// What a prompt showed.
struct CredentialsPrompt {
    std::wstring caption;
    std::wstring message;
    std::wstring target;
    unsigned long flags = 0;
    unsigned long authError = 0;
    void* parent = nullptr;
    std::wstring initialUser;  // what the user-name field held when it opened
};

struct CredentialsAnswer {
    bool accepted = false;  // false: the user cancelled
    std::wstring user;
    std::wstring password;
    bool save = false;
};

using CredentialsPromptHandler = std::function<CredentialsAnswer(const CredentialsPrompt&)>;

// The handler that answers prompts with no queued answer; an empty one removes it.
void setCredentialsPromptHandler(CredentialsPromptHandler handler);
// Answers taken, one per prompt, before the handler is asked.
void queueCredentialsAnswer(const CredentialsAnswer& answer);
// Lets the prompt ask on the terminal when nothing else answers (the command-line host sets it
// when it runs interactively).
void setCredentialsPromptInteractive(bool interactive);

// Prompts shown so far, oldest first; clearing also drops queued answers.
std::vector<CredentialsPrompt> credentialsPromptLog();
void clearCredentialsPrompts();

}  // namespace platform
