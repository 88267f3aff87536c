// Task dialogs: loading a dialog from the host's definitions or a module's resource library,
// with substitutions, and showing it, which answers the button a test or a script chose and
// is recorded.

#include "draxel/task_dialog.h"

#include <deque>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "draxel/editor.h"
#include "draxel/resource_format.h"
#include "task_dialog_internal.h"
#include "runtime_state.h"
#include "platform/dynlib.h"

using namespace draxel_host;
namespace KvB = KvTaskDialogButton;

namespace {

using DialogFile = std::map<KvString, KvTaskDialogDefinition>;

// A dialog of the task-dialog file as the resource library holds it.
std::optional<KvTaskDialogDefinition> libraryDialog(void* resourceLibrary, const KvString& file, const KvString& id) {
    using FindDialogs = int (*)(const wchar_t*, const KvResTaskDialog**);
    // The lookup function is found by name at run time. A null library, or one without the symbol,
    // leaves find null, and the dialog counts as not found.
    auto find = resourceLibrary
                    ? reinterpret_cast<FindDialogs>(platform::findSymbol(resourceLibrary, "kvresFindTaskDialogs"))
                    : nullptr;
    const KvResTaskDialog* table = nullptr;
    const int count = find ? find(file.c_str(), &table) : 0;
    if (count <= 0 || !table) return std::nullopt;
    auto text = [](const wchar_t* t) { return KvString(t ? t : L""); };
    for (int i = 0; i < count; ++i) {
        const KvResTaskDialog& d = table[i];
        // Entries without an id are skipped, and the first entry with the right id wins.
        if (!d.id || id != d.id) continue;
        // Copies the texts into strings of its own, with null read as empty, so the definition
        // does not point into the library's table.
        KvTaskDialogDefinition def{d.id, text(d.title), text(d.mainInstruction), text(d.content), text(d.footer), {}};
        for (int32_t b = 0; d.buttons && b < d.buttonCount; ++b)
            def.buttons.push_back({d.buttons[b].id, text(d.buttons[b].text)});
        return def;
    }
    return std::nullopt;
}

struct TaskDialogState {
    // The host's own definitions (tests add theirs here).
    std::map<KvString, DialogFile> files;
    // Dialogs a test removed from a file: loaded from nowhere, not even a resource library.
    std::set<std::pair<KvString, KvString>> removed;
    // Keyed by dialog id alone, so dialogs with the same id in different files draw on the same
    // answers.
    std::map<KvString, std::deque<TaskDialogAnswer>> queued;
    // Used whenever a dialog's own queue is missing or empty.
    int defaultAnswer = KvB::kCancel;
    std::vector<TaskDialogRecord> shown;
    bool echo = false;
};

TaskDialogState& dialogs() {
    static TaskDialogState s;
    return s;
}

// Goes on after the inserted value, so a value that contains its key is not expanded again: key
// "a" with value "aa" turns "a" into "aa" and stops. An empty key would match at every position,
// so it is ignored.
void replaceAll(KvString& text, const KvString& key, const KvString& value) {
    if (key.empty()) return;
    for (size_t pos = text.find(key); pos != KvString::npos; pos = text.find(key, pos + value.size()))
        text.replace(pos, key.size(), value);
}

bool hasButton(const KvTaskDialogDefinition& def, int id) {
    for (auto& b : def.buttons)
        if (b.id == id) return true;
    return false;
}

KvString buttonText(const KvTaskDialogDefinition& def, int id) {
    for (auto& b : def.buttons)
        if (b.id == id) return b.text;
    // showModal turns an unknown button into kCancel before asking, so this text stands for a
    // cancel on a dialog that has no cancel button.
    return L"Close";
}

}  // namespace

void draxelResetTaskDialogs() { dialogs() = TaskDialogState(); }

bool MvTaskDialog::load(void* resourceLibrary, const KvString& file, const KvString& id,
                        const KvArray<TASKDIALOG_KEYVALUE>& substitutions) {
    // Cleared first, so a failed load also discards the dialog loaded before it, and showModal
    // then just returns kCancel.
    m_loaded = false;
    m_def = {};
    TaskDialogState& s = dialogs();
    // Checked before both sources, so a removed dialog is not picked up from the library instead.
    if (s.removed.count({file, id})) return false;
    std::optional<KvTaskDialogDefinition> def;
    auto f = s.files.find(file);
    if (f != s.files.end()) {
        auto d = f->second.find(id);
        if (d != f->second.end()) def = d->second;
    }
    // The host's own definition wins; the library is asked only when there is none.
    if (!def) def = libraryDialog(resourceLibrary, file, id);
    if (!def) return false;
    m_def = std::move(*def);
    // Works on this dialog's copy, leaving the stored definition as it was. Pairs apply in order,
    // so a later one can rewrite what an earlier one inserted: A to B, then B to C, turns A into
    // C. Button texts change, but ids do not.
    for (const TASKDIALOG_KEYVALUE& kv : substitutions) {
        for (KvString* text : {&m_def.title, &m_def.mainInstruction, &m_def.content, &m_def.footer})
            replaceAll(*text, kv.key, kv.value);
        for (auto& b : m_def.buttons) replaceAll(b.text, kv.key, kv.value);
    }
    m_loaded = true;
    return true;
}

KvArray<KvString> MvTaskDialog::hyperlinks() const {
    // Scans only the content text, after substitution, and returns the quoted targets in order of
    // appearance. Duplicates are kept, and a missing closing quote ends the scan.
    KvArray<KvString> links;
    const KvString open = L"<a href=\"";
    for (size_t pos = m_def.content.find(open); pos != KvString::npos; pos = m_def.content.find(open, pos)) {
        pos += open.size();
        size_t end = m_def.content.find(L'"', pos);
        if (end == KvString::npos) break;
        links.push_back(m_def.content.substr(pos, end - pos));
        pos = end;
    }
    return links;
}

int MvTaskDialog::showModal(KvWindowHandle parent) {
    // Without a loaded dialog there are no notifications and no record.
    if (!m_loaded) return KvB::kCancel;
    TaskDialogState& s = dialogs();
    if (!parent) parent = kdsw_drxlMainWnd();
    // The dialog's own handle, as its callback sees it.
    KvWindowHandle self = this;
    auto notify = [&](const KvTaskDialogNotification& n) { return m_callback ? m_callback(self, n) : false; };
    notify({kTdnCreated, 0, L""});

    const KvArray<KvString> links = hyperlinks();
    int answer = KvB::kCancel;
    while (true) {
        TaskDialogAnswer choice{s.defaultAnswer, {}};
        // Looked up on each pass, because a callback may have queued another answer meanwhile.
        auto q = s.queued.find(m_def.id);
        bool fromQueue = q != s.queued.end() && !q->second.empty();
        if (fromQueue) {
            choice = q->second.front();
            q->second.pop_front();
        }
        // The numbers index the links from 0 in text order; one out of range is skipped without a
        // notification.
        for (int link : choice.linksClicked)
            if (link >= 0 && static_cast<size_t>(link) < links.size())
                notify({kTdnHyperlinkClicked, 0, links[static_cast<size_t>(link)]});
        answer = choice.button;
        // Cancel is allowed even when the dialog has no such button; any other unknown button is
        // recorded and becomes Cancel.
        if (answer != KvB::kCancel && !hasButton(m_def, answer)) {
            record(L"taskDialog " + m_def.id + L" has no button " + std::to_wstring(answer));
            answer = KvB::kCancel;
        }
        // A callback may keep the dialog open on a button; the next answer is then taken.
        if (answer != KvB::kCancel && notify({kTdnButtonClicked, answer, L""}) && fromQueue) continue;
        // Only a queued answer can go round again. If the callback holds the dialog open on the
        // last queued answer, the next pass takes the default and ends here whatever the callback
        // returns; otherwise the same default could repeat forever. Cancel ends the loop without a
        // button notification.
        break;
    }
    notify({kTdnDestroyed, 0, L""});

    // Added after the destroyed notification, so a callback that reads the log does not yet find
    // this dialog there.
    s.shown.push_back({m_def.id, m_def.title, m_def.mainInstruction, m_def.content, answer, parent});
    record(L"taskDialog " + m_def.id + L" " + std::to_wstring(answer));
    if (s.echo) {
        kvutPrintf(L"\n[%s] %s\n%s\n[%s]\n", m_def.title.c_str(), m_def.mainInstruction.c_str(), m_def.content.c_str(),
                   buttonText(m_def, answer).c_str());
    }
    return answer;
}

namespace draxel_host {

void queueTaskDialogAnswer(const KvString& id, const TaskDialogAnswer& answer) { dialogs().queued[id].push_back(answer); }
void queueTaskDialogAnswer(const KvString& id, int button) { queueTaskDialogAnswer(id, TaskDialogAnswer{button, {}}); }
void setDefaultTaskDialogAnswer(int button) { dialogs().defaultAnswer = button; }
std::vector<TaskDialogRecord> taskDialogs() { return dialogs().shown; }
void clearTaskDialogs() { dialogs().shown.clear(); }

void addTaskDialogDefinition(const KvString& file, const KvTaskDialogDefinition& definition) {
    // Lifts an earlier removal; otherwise load would go on refusing the new definition.
    dialogs().removed.erase({file, definition.id});
    dialogs().files[file][definition.id] = definition;
}

void removeTaskDialogDefinition(const KvString& file, const KvString& id) {
    auto f = dialogs().files.find(file);
    if (f != dialogs().files.end()) f->second.erase(id);
    // The mark is set even if the host has no such definition, as it must also hide one in a
    // resource library.
    dialogs().removed.insert({file, id});
}

void setTaskDialogEcho(bool on) { dialogs().echo = on; }

}  // namespace draxel_host
