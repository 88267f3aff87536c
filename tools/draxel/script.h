#pragma once
// The command-line host's session: reads lines from a script or the terminal, runs commands,
// hands the lines after a command to its prompts and carries out the host's own directives.

#include <functional>
#include <istream>
#include <map>
#include <optional>
#include <string>

namespace draxel_cli {

class Session {
public:
    explicit Session(std::istream& in, bool interactive);
    // Runs every line; answers false when a directive failed (the session goes on).
    bool run();
    bool quitRequested() const { return m_quit; }

    using Directive = std::function<bool(const std::wstring& args)>;
    // Adds a directive ".name args".
    void addDirective(const std::wstring& name, const std::wstring& help, Directive fn);
    // Runs the next line while a dialog's own loop waits: directives run, commands are refused
    // until it closes. False when no line is left.
    bool runModalLine();

private:
    std::optional<std::wstring> nextLine(bool forPrompt);
    bool directive(const std::wstring& line);

    std::istream& m_in;
    bool m_interactive;
    bool m_quit = false;
    bool m_ok = true;
    struct Entry {
        std::wstring help;
        Directive fn;
    };
    std::map<std::wstring, Entry> m_directives;
};

// A directive's one word, either of two: false (with a message) for anything else.
bool eitherWord(const std::wstring& args, const wchar_t* first, const wchar_t* second, bool& isFirst);

// The host's leftovers after the modules quit: commands, services, reactors, posted tasks and
// modules that were not taken back. Empty when clean.
std::wstring leakReport();

}  // namespace draxel_cli
