// The host's file-navigation dialog in the command-line host: a script chooses the file
// before the command that asks for it (".file PATH [FILTER-INDEX]"); a dialog with no choice
// queued asks on the terminal when there is one, and is cancelled otherwise.

#include "directives_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "draxel/editor.h"
#include "draxel/nav_dialog.h"
#include "draxel_testing/file_dialogs.h"
#include "platform/utf8.h"
#include "script.h"

namespace draxel_cli {

namespace {

// Returns an empty string for text that is all blanks, which the callers treat as no answer.
std::wstring trim(const std::wstring& s) {
    const size_t b = s.find_first_not_of(L" \t\r\n");
    if (b == std::wstring::npos) return L"";
    // The second argument is a length, hence the + 1: for "  ab " the first kept index is 2 and
    // the last 3, so 2 characters are taken.
    return s.substr(b, s.find_last_not_of(L" \t\r\n") - b + 1);
}

// A path as a file dialog answers it: absolute, without the quotes a user may put around it,
// with the bytes of a name that is not UTF-8 kept.
std::wstring dialogPath(std::wstring path) {
    path = trim(path);
    if (path.size() >= 2 && path.front() == L'"' && path.back() == L'"') path = path.substr(1, path.size() - 2);
    if (path.empty()) return path;
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(platform::pathToBytes(path), ec);
    return ec ? path : platform::pathFromBytes(absolute.lexically_normal().string());
}

// The filter a dialog selects for a path when the user does not choose one.
int defaultFilter(const draxel_testing::FileDialogRecord& shown, const std::wstring& path) {
    // The first matching filter wins, so the order of the list matters; without a match the
    // dialog's first filter, 0, is taken.
    for (size_t i = 0; i < shown.filters.size(); ++i)
        if (draxel_testing::fileDialogFilterMatches(shown.filters[i], path)) return static_cast<int>(i);
    return 0;
}

// Reads one byte at a time so that nothing after the line end is consumed. At the end of input or
// on an error, a line already begun still counts; false means nothing was read.
bool readLine(int fd, std::string& line) {
    line.clear();
    char c;
    for (;;) {
        const ssize_t n = ::read(fd, &c, 1);
        if (n <= 0) return !line.empty();
        if (c == '\n') return true;
        if (c != '\r') line += c;
    }
}

std::optional<draxel_testing::FileDialogAnswer> askOnTerminal(const draxel_testing::FileDialogRecord& shown) {
    if (!::isatty(STDIN_FILENO)) return std::nullopt;
    const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    auto say = [fd](const std::wstring& text) {
        const std::string bytes = platform::toUtf8(text);
        (void)!::write(fd, bytes.data(), bytes.size());
    };
    std::wstring text = L"\n[" + trim(shown.caption) + L"]\n";
    for (size_t i = 0; i < shown.filters.size(); ++i)
        text += L"  " + std::to_wstring(i) + L"  " + shown.filters[i].description + L" (" + shown.filters[i].pattern + L")\n";
    say(text + L"File (an empty line cancels): ");
    std::optional<draxel_testing::FileDialogAnswer> answer;
    std::string line;
    if (readLine(fd, line) && !trim(platform::fromUtf8(line)).empty()) {
        draxel_testing::FileDialogAnswer a;
        a.path = dialogPath(platform::pathFromBytes(line));
        const int preset = defaultFilter(shown, a.path);
        say(L"Filter <" + std::to_wstring(preset) + L">: ");
        a.filterIndex = preset;
        if (readLine(fd, line) && !trim(platform::fromUtf8(line)).empty()) {
            try {
                a.filterIndex = std::stoi(line);
            } catch (...) {
                a.filterIndex = static_cast<int>(shown.filters.size());  // no such filter: cancelled
            }
        }
        answer = a;
    }
    ::close(fd);
    if (!answer) return draxel_testing::FileDialogAnswer{false, L"", -1};
    return answer;
}

// ".file PATH [FILTER-INDEX]" or ".file cancel".
bool queueFile(const std::wstring& args) {
    std::wstring path = trim(args);
    draxel_testing::FileDialogAnswer answer;
    // The bare word is reserved for cancelling; a file of that name can be given as "./cancel".
    if (path == L"cancel") {
        answer.ok = false;
        draxel_testing::queueFileDialogAnswer(answer);
        return true;
    }
    // A last word made up of digits is taken as the filter: "my map.dwg 2" gives the path "my
    // map.dwg" and index 2. Inside quotes the last word ends in a quote character, so "plan 2" in
    // quotes stays a path.
    const size_t last = path.find_last_of(L" \t");
    if (last != std::wstring::npos) {
        const std::wstring tail = path.substr(last + 1);
        if (!tail.empty() && tail.find_first_not_of(L"0123456789") == std::wstring::npos) {
            answer.filterIndex = std::stoi(tail);
            path = trim(path.substr(0, last));
        }
    }
    answer.path = dialogPath(path);
    if (answer.path.empty()) {
        kvutPrintf(L"\nUsage: .file PATH [FILTER-INDEX] | .file cancel\n");
        return false;
    }
    draxel_testing::queueFileDialogAnswer(answer);
    return true;
}

// ".file-dialog [PATTERN...]": the dialog a command would show, to try the answers.
bool showFileDialog(const std::wstring& args) {
    KvUiNavFilterArray filters;
    std::wistringstream in(args);
    // Each word serves as both pattern and description, since the directive has no separate text
    // for the latter.
    for (std::wstring pattern; in >> pattern;) filters.push_back({pattern, pattern});
    if (filters.empty()) filters.push_back({L"*", L"All files"});
    KvUiNavDataArray data;
    CKvUiNavDialog dialog(data, filters);
    dialog.setDialogCaption(L"Open");
    dialog.setMultiSelectAllowed(false);
    if (dialog.doModal() == KvUiNav::kOk)
        kvutPrintf(L"\nChosen: %s, filter %d (%s)\n", data.front().c_str(), dialog.selectedFilterIndex(),
                   filters[static_cast<size_t>(dialog.selectedFilterIndex())].pattern.c_str());
    else
        kvutPrintf(L"\nNothing chosen.\n");
    // Cancelling is a normal outcome of trying the dialog, so the directive succeeds either way.
    return true;
}

}  // namespace

void addFileDirectives(Session& session) {
    draxel_testing::setFileDialogEcho(true);
    // The handler is installed for the whole host, so it also serves dialogs opened by ordinary
    // commands, not just those of the directives below.
    draxel_testing::setFileDialogHandler(askOnTerminal);
    session.addDirective(L"file",
                         L".file PATH [FILTER-INDEX] | cancel  answer the next file dialog (the filter by default: the "
                         L"first that lists the file)",
                         queueFile);
    session.addDirective(L"file-dialog", L".file-dialog [PATTERN...]  show the host's file dialog and print the choice",
                         showFileDialog);
}

}  // namespace draxel_cli
