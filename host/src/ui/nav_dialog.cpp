// The file-navigation dialog: answered by a queued answer or the installed handler (a test, a
// script, the terminal) and recorded.

#include "draxel/nav_dialog.h"

#include <fnmatch.h>

#include <deque>

#include "draxel/editor.h"
#include "nav_dialog_internal.h"
#include "runtime_state.h"
#include "platform/utf8.h"

using namespace draxel_host;

namespace {

// Answers a file dialog without drawing one, and keeps a log of what each dialog showed and how it
// ended. doModal fills a record from the dialog's settings, takes the oldest queued answer or else
// asks the handler, and turns that into OK or Cancel. The queue, handler, log and echo switch live
// in one static state that the dialog and the draxel_host functions share. Queue an answer or
// install a handler before doModal runs; with neither, the dialog ends as Cancel.
struct FileDialogState {
    std::deque<FileDialogAnswer> queued;
    FileDialogHandler handler;
    std::vector<FileDialogRecord> shown;
    bool echo = false;
};

FileDialogState& fileDialogState() {
    static FileDialogState s;
    return s;
}

// Strips spaces and tabs only, so " *.txt " becomes "*.txt" and a blank string becomes empty.
KvString trim(const KvString& s) {
    const size_t b = s.find_first_not_of(L" \t");
    if (b == KvString::npos) return {};
    return s.substr(b, s.find_last_not_of(L" \t") - b + 1);
}

}  // namespace

void draxelResetFileDialogs() { fileDialogState() = FileDialogState(); }

CKvUiNavDialog::CKvUiNavDialog(KvUiNavDataArray& data, KvUiNavFilterArray& filters, unsigned dialogId,
                               KvWindowHandle parent, void* resourceInstance)
    : m_data(data), m_filters(filters), m_dialogId(dialogId), m_parent(parent ? parent : kdsw_drxlMainWnd()),
      m_resourceInstance(resourceInstance) {}

int CKvUiNavDialog::doModal() {
    FileDialogState& s = fileDialogState();
    FileDialogRecord shown;
    shown.caption = m_caption;
    shown.filters = m_filters;
    shown.dialogId = m_dialogId;
    shown.parent = m_parent;
    shown.resourceInstance = m_resourceInstance;
    shown.previewPresent = m_previewPresent;
    shown.previewVisible = m_previewVisible;
    shown.multiSelect = m_multiSelect;
    shown.okButtonMenu = m_okButtonMenu;

    std::optional<FileDialogAnswer> answer;
    // A queued answer wins: the handler is not called while the queue holds one.
    if (!s.queued.empty()) {
        answer = s.queued.front();
        s.queued.pop_front();
    } else if (s.handler) {
        // A copy: the handler may queue answers or replace itself.
        FileDialogHandler handler = s.handler;
        answer = handler(shown);
    }

    // Emptied before the answer is judged, so a cancelled dialog leaves no path from an earlier
    // run.
    m_data.clear();
    // An OK answer with an empty path counts as Cancel.
    if (answer && answer->ok && !answer->path.empty()) {
        int index = answer->filterIndex;
        // A negative index asks for a search. With filters "*.txt" and "*.csv;*.tsv", the path
        // "/a/b.tsv" gives 1; with no match the index stays 0.
        if (index < 0) {
            index = 0;
            for (size_t i = 0; i < m_filters.size(); ++i) {
                if (fileDialogFilterMatches(m_filters[i], answer->path)) {
                    index = static_cast<int>(i);
                    break;
                }
            }
        }
        // With no filters, only index 0 is accepted. With two filters, index 2 is refused,
        // recorded, and the dialog ends as Cancel.
        if (static_cast<size_t>(index) < m_filters.size() || (m_filters.empty() && index == 0)) {
            shown.ok = true;
            shown.path = answer->path;
            shown.filterIndex = index;
        } else {
            record(L"fileDialog has no filter " + std::to_wstring(index));
        }
    }
    if (shown.ok) {
        m_data.push_back(shown.path);
        m_filterIndex = shown.filterIndex;
    }
    // Logged once the outcome is settled; the copy the handler saw still had ok false.
    s.shown.push_back(shown);
    record(shown.ok ? L"fileDialog OK " + shown.path : KvString(L"fileDialog Cancel"));
    if (s.echo) {
        if (shown.ok)
            kvutPrintf(L"\n[%s] %s (filter %d)\n", trim(m_caption).c_str(), shown.path.c_str(), shown.filterIndex);
        else
            kvutPrintf(L"\n[%s] Cancel\n", trim(m_caption).c_str());
    }
    return shown.ok ? KvUiNav::kOk : KvUiNav::kCancel;
}

namespace draxel_host {

void queueFileDialogAnswer(const FileDialogAnswer& answer) { fileDialogState().queued.push_back(answer); }
void setFileDialogHandler(FileDialogHandler handler) { fileDialogState().handler = std::move(handler); }
size_t pendingFileDialogAnswers() { return fileDialogState().queued.size(); }
std::vector<FileDialogRecord> fileDialogs() { return fileDialogState().shown; }
void clearFileDialogs() { fileDialogState().shown.clear(); }
void setFileDialogEcho(bool on) { fileDialogState().echo = on; }

bool fileDialogFilterMatches(const KvUiNavFilter& filter, const KvString& path) {
    const size_t slash = path.find_last_of(L'/');
    // The name's own bytes, as the system has them, when it is not UTF-8.
    const std::string name = platform::pathToBytes(slash == KvString::npos ? path : path.substr(slash + 1));
    // Walks the patterns between semicolons. For "*.a;*.b" the pieces start at 0 and 4, then start
    // becomes 8, past the size of 7, and the loop ends. An empty piece, as after a trailing
    // semicolon, is skipped.
    size_t start = 0;
    while (start <= filter.pattern.size()) {
        size_t end = filter.pattern.find(L';', start);
        if (end == KvString::npos) end = filter.pattern.size();
        const KvString pattern = trim(filter.pattern.substr(start, end - start));
        if (!pattern.empty() && ::fnmatch(narrow(pattern).c_str(), name.c_str(), FNM_CASEFOLD) == 0) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace draxel_host
