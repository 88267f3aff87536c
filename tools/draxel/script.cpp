/*
 * Runs a session from one input stream: a line starting with a dot is looked up in a table of
 * directives, and other lines go to the editor as commands. The constructor fills the table. The
 * main loop, the prompts of a running command and an open dialog all draw from the stream through
 * nextLine(), so a line is consumed once, by whichever asks for it. Failed directives are
 * remembered in m_ok, which becomes the result of run(). The leak report is separate and reads the
 * host's global state.
 */
#include "script.h"

#include <cstdlib>
#include <iostream>
#include <sstream>

#include "directives_browser.h"
#include "directives_cursor.h"
#include "directives_files.h"
#include "directives_graphics.h"
#include "directives_drawing.h"
#include "directives_helpers.h"
#include "directives_location.h"
#include "directives_livemap.h"
#include "directives_menus.h"
#include "directives_network.h"
#include "directives_selection.h"
#include "directives_sensing.h"
#include "directives_signin.h"
#include "directives_statusbar.h"
#include "draxel/documents.h"
#include "draxel/editor.h"
#include "draxel/sysvars.h"
#include "draxel_testing/graphics.h"
#include "draxel_testing/context_menus.h"
#include "draxel_testing/host_testing.h"
#include "draxel_testing/web_services.h"
#include "platform/utf8.h"

namespace draxel_cli {

namespace {

// Stripping \r lets scripts with CRLF line ends work. Blank text returns early because there is no
// first character to cut from.
std::wstring trim(const std::wstring& s) {
    size_t b = s.find_first_not_of(L" \t\r");
    if (b == std::wstring::npos) return L"";
    size_t e = s.find_last_not_of(L" \t\r");
    return s.substr(b, e - b + 1);
}

}  // namespace

// Some handlers capture this and are stored in the session's own table, so the session must stay
// at its address while they can be called.
Session::Session(std::istream& in, bool interactive) : m_in(in), m_interactive(interactive) {
    addDirective(L"pump", L".pump [N]  run the host's run loop N times (default 1)", [](const std::wstring& args) {
        // Text that is not a number makes stoi throw; directive() catches that and reports the
        // failure.
        int n = args.empty() ? 1 : std::stoi(args);
        for (int i = 0; i < n; ++i) draxel_testing::pump();
        return true;
    });
    addDirective(L"set", L".set NAME VALUE  set a system variable", [](const std::wstring& args) {
        std::wistringstream in(args);
        std::wstring name, value;
        in >> name >> value;
        // Reading the variable first proves that the name exists and yields the restype that
        // decides how the text is parsed.
        KvResBuf current;
        if (kvedGetVar(name.c_str(), &current) != RTNORM) {
            kvutPrintf(L"\nUnknown variable %s.\n", name.c_str());
            return false;
        }
        KvResBuf v = current;
        // Numeric conversions throw on text without a leading number or out of range. The catch
        // returns before setSysVar, so the variable keeps its value.
        try {
            switch (current.restype) {
                case RTSHORT: v.rint = static_cast<int16_t>(std::stoi(value)); break;
                case RTLONG: v.rlong = std::stoi(value); break;
                case RTREAL: v.rreal = std::stod(value); break;
                default: v.rstring = value; break;
            }
        } catch (...) {
            kvutPrintf(L"\nBad value for %s.\n", name.c_str());
            return false;
        }
        return draxel_testing::setSysVar(name, v) == RTNORM;
    });
    addDirective(L"get", L".get NAME  print a system variable", [](const std::wstring& args) {
        KvResBuf v;
        if (kvedGetVar(args.c_str(), &v) != RTNORM) {
            kvutPrintf(L"\nUnknown variable %s.\n", args.c_str());
            return false;
        }
        switch (v.restype) {
            case RTSHORT: kvutPrintf(L"\n%s = %d\n", args.c_str(), v.rint); break;
            case RTLONG: kvutPrintf(L"\n%s = %d\n", args.c_str(), v.rlong); break;
            case RTREAL: kvutPrintf(L"\n%s = %.16q0\n", args.c_str(), v.rreal); break;
            default: kvutPrintf(L"\n%s = \"%s\"\n", args.c_str(), v.rstring.c_str()); break;
        }
        return true;
    });
    addDirective(L"commands", L".commands  list the registered commands", [](const std::wstring&) {
        auto cmds = KvEdCommandStack::get()->commands();
        kvutPrintf(L"\nRegistered commands: %d\n", static_cast<int>(cmds.size()));
        for (const KvEdCommand* c : cmds)
            kvutPrintf(L"  %s  %s (%s)\n", c->groupName().c_str(), c->globalName().c_str(), c->localName().c_str());
        return true;
    });
    addDirective(L"modules", L".modules  list the loaded modules", [](const std::wstring&) {
        for (const KvString& m : kvrxDynamicLinker()->loadedModules()) kvutPrintf(L"  %s\n", m.c_str());
        return true;
    });
    addDirective(L"echo", L".echo TEXT  print a line", [](const std::wstring& args) {
        kvutPrintf(L"%s\n", args.c_str());
        return true;
    });
    addDirective(L"quit", L".quit  end the session", [this](const std::wstring&) {
        // This only sets a flag: run() tests it before reading another line, and runModalLine()
        // then refuses to read at all.
        m_quit = true;
        return true;
    });
    addDirective(L"help", L".help  list the directives", [this](const std::wstring&) {
        for (auto& [name, e] : m_directives) kvutPrintf(L"  %s\n", e.help.c_str());
        return true;
    });
    addSensingDirectives(*this);
    addNetworkDirectives(*this);
    addHelperDirectives(*this);
    addStatusBarDirectives(*this);
    addFileDirectives(*this);
    addGraphicsDirectives(*this);
    addSignInDirectives(*this);
    addDrawingDirectives(*this);
    addMenuDirectives(*this);
    addSelectionDirectives(*this);
    addCursorDirectives(*this);
    addBrowserDirectives(*this);
    addLocationDirectives(*this);
    addLiveMapDirectives(*this);
}

// Matches the whole text, case included. On a mismatch isFirst is left untouched, so callers must
// check the result before using it.
bool eitherWord(const std::wstring& args, const wchar_t* first, const wchar_t* second, bool& isFirst) {
    if (args == first || args == second) {
        isFirst = args == first;
        return true;
    }
    kvutPrintf(L"\nExpected \"%s\" or \"%s\", got \"%s\".\n", first, second, args.c_str());
    return false;
}

// A name registered twice keeps the later help and handler.
void Session::addDirective(const std::wstring& name, const std::wstring& help, Directive fn) {
    m_directives[name] = {help, std::move(fn)};
}

// Returns the next usable line, or nullopt once the stream has ended. With forPrompt set, the line
// answers a running command rather than starting a new one.
std::optional<std::wstring> Session::nextLine(bool forPrompt) {
    std::string raw;
    while (true) {
        if (m_interactive && !forPrompt) std::cout << "\nCommand: " << std::flush;
        if (!std::getline(m_in, raw)) return std::nullopt;
        // A line may name a file whose name is not UTF-8: its bytes are kept (and still shown
        // as U+FFFD).
        std::wstring line = trim(platform::pathFromBytes(raw));
        // Comment lines are dropped even while a command is prompting, so an answer cannot begin
        // with a semicolon.
        if (!line.empty() && line[0] == L';') continue;
        // An empty line is a valid answer to a prompt, like pressing Enter, but means nothing
        // between commands. Skipping it there lets run() and runModalLine() look at the first
        // character directly.
        if (!forPrompt && line.empty()) continue;
        return line;
    }
}

// Expects a line that starts with a dot. For ".pump 3" the body is "pump 3", the space is at 4,
// the name is "pump" and the arguments are "3". Without a space, substr takes the whole body as
// the name.
bool Session::directive(const std::wstring& line) {
    std::wstring body = line.substr(1);
    size_t space = body.find(L' ');
    std::wstring name = body.substr(0, space);
    std::wstring args = space == std::wstring::npos ? L"" : trim(body.substr(space + 1));
    auto it = m_directives.find(name);
    if (it == m_directives.end()) {
        kvutPrintf(L"\nUnknown directive .%s (.help lists them).\n", name.c_str());
        return false;
    }
    // Handlers may throw, for instance from stoi. Catching here turns that into one failed
    // directive instead of ending the session.
    try {
        return it->second.fn(args);
    } catch (const std::exception& e) {
        kvutPrintf(L"\n.%s failed: %hs\n", name.c_str(), e.what());
        return false;
    }
}

// Tells whether a line was consumed, not whether it succeeded: a failing directive still gives
// true and only clears m_ok. False means the session has quit or the input has ended, which the
// dialog's loop driver takes as its cue to close the dialog.
bool Session::runModalLine() {
    if (m_quit) return false;
    std::optional<std::wstring> line = nextLine(false);
    if (!line) return false;
    if ((*line)[0] == L'.') {
        if (!directive(*line)) m_ok = false;
    } else {
        // The command line is used up and not kept for later, and m_ok stays as it was.
        kvutPrintf(L"\nCommand %s not run: a dialog is open.\n", line->c_str());
    }
    return true;
}

bool Session::run() {
    // Prompts of a running command take the following lines; the script running dry cancels.
    draxel_testing::setAnswerSource([this]() { return nextLine(true); });
    // One failed directive does not stop the script; the remaining lines still run and the failure
    // shows in the final result.
    while (!m_quit) {
        std::optional<std::wstring> line = nextLine(false);
        if (!line) break;
        if ((*line)[0] == L'.') {
            if (!directive(*line)) m_ok = false;
            continue;
        }
        // Scripted input is not visible in the output, so the command is echoed; at a terminal the
        // user has already typed it.
        if (!m_interactive) kvutPrintf(L"\nCommand: %s\n", line->c_str());
        kvedRunCommand(*line);
    }
    // The answer source captures this session, so it is removed before the session can go away.
    draxel_testing::setAnswerSource(nullptr);
    return m_ok;
}

// An empty result means nothing was left behind; main() turns anything else into exit code 1. Call
// it after the modules have quit and before the host stops, since stopping clears the state read
// here.
std::wstring leakReport() {
    std::wstring report;
    auto cmds = KvEdCommandStack::get()->commands();
    for (const KvEdCommand* c : cmds) report += L"  command " + c->globalName() + L"\n";
    for (auto& [name, obj] : kvrxServiceDictionary()->entries()) report += L"  service " + name + L"\n";
    if (!KvEditor::get()->reactors().empty()) report += L"  editor reactors still attached\n";
    if (!kvDocManagerPtr()->reactors().empty()) report += L"  document-manager reactors still attached\n";
    if (draxel_testing::signInObserverCount()) report += L"  sign-in observers still attached\n";
    if (draxel_testing::objectContextMenuCount()) report += L"  object context menus still attached\n";
    // Tasks still waiting and tasks dropped at shutdown count alike, and share one line.
    if (draxel_testing::postedTaskCount() || draxel_testing::tasksDroppedAtShutdown())
        report += L"  tasks still posted to the run loop\n";
    for (const KvString& m : kvrxDynamicLinker()->loadedModules()) report += L"  module " + m + L"\n";
    for (const auto& t : draxel_testing::takeStaleTransients())
        report += L"  transient of a destroyed " + platform::fromUtf8(t.className) + L" in viewport " +
                  std::to_wstring(t.viewportNumber) + L"\n";
    return report;
}

}  // namespace draxel_cli
