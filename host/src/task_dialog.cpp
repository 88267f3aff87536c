// Task dialogs: the host's task-dialog file, loading with substitutions, and showing a
// dialog, which answers the button a test or a script chose and is recorded.

#include "draxel/task_dialog.h"

#include <deque>
#include <map>

#include "draxel/editor.h"
#include "draxel_testing/task_dialogs.h"
#include "host_state.h"

using namespace draxel_host;
namespace KvB = KvTaskDialogButton;

namespace {

using DialogFile = std::map<KvString, KvTaskDialogDefinition>;

// Builds the starting set of dialogs: one file, keyed by KV_TASK_DIALOG_FILE, whose definitions
// are keyed by their ids. It is the initializer of TaskDialogState::files, so each fresh state,
// including the one a reset assigns, gets its own copy, without definitions a test added or
// removed.
std::map<KvString, DialogFile> builtInFiles() {
    DialogFile f;
    // The id is copied into the map as the key before the move assignment empties d. A later add
    // with the same id would replace the earlier definition.
    auto add = [&f](KvTaskDialogDefinition d) { f[d.id] = std::move(d); };
    add({L"Mappix.Remove", L"Remove Geographic Location",
         L"Remove the geographic location from this drawing?",
         L"The geographic marker and the drawing's location are removed, and the live map of every viewport is "
         L"switched off.",
         L"",
         {{KvB::kYes, L"Yes"}, {KvB::kNo, L"No"}}});
    add({L"Mappix.ReorientMarker", L"Reorient Geographic Marker",
         L"This drawing's location was not set on a map.",
         L"To reorient the geographic marker, set the drawing's location on a map first.",
         L"",
         {{KvB::kFirstCommand, L"Set the location on a map"}, {KvB::kCancel, L"Cancel"}}});
    add({L"Mappix.PlotLiveMapWarning", L"Plot",
         L"Live maps are not plotted.",
         L"The online map shown in one or more viewports is not part of the drawing and does not appear in the "
         L"plot. To plot a map, capture it as a map image first.",
         L"",
         {{KvB::kOk, L"Continue plotting"}, {KvB::kCancel, L"Cancel"}}});
    add({L"Mappix.UnitMismatch", L"Drawing Units",
         L"The chosen unit differs from the drawing's insertion units.",
         L"With a unit other than the drawing's insertion units, the drawing's coordinates are read in that "
         L"unit when they are placed on the map.",
         L"",
         {{KvB::kFirstCommand, L"Use the drawing's insertion units"}, {KvB::kSecondCommand, L"Keep the chosen unit"}}});
    add({L"Mappix.InvalidKMLFile", L"Import KML or KMZ",
         L"The file could not be read.",
         L"The file is not a valid KML or KMZ file, or it holds no placemark with a location.",
         L"",
         {{KvB::kOk, L"OK"}}});
    add({L"Mappix.MultipleLocationsFound", L"Import KML or KMZ",
         L"The file holds more than one location.",
         L"The location of the first placemark is used.",
         L"",
         {{KvB::kOk, L"OK"}}});
    add({L"Mappix.OptimizeGeomapImage", L"Map Image",
         L"Optimize the resolution of the map image?",
         L"An optimized map image uses the best resolution of the online map for its size. Otherwise the map "
         L"image has the resolution of the current view.",
         L"",
         {{KvB::kFirstCommand, L"Optimize the resolution"},
          {KvB::kSecondCommand, L"Use the current view's resolution"},
          {KvB::kCancel, L"Cancel"}}});
    // The links must sit in the content, with this exact anchor opening, because hyperlinks()
    // searches only there. The terms link gets index 0 and the privacy link index 1, the numbers
    // that linksClicked uses.
    add({L"Mappix.InitialNotification", L"Online Maps",
         L"Use online maps?",
         L"Online maps come from an online map service. To show them, the location of the drawing is sent to the "
         L"service. See the <a href=\"https://maps.draxel.example/terms\">terms of use</a> and the "
         L"<a href=\"https://maps.draxel.example/privacy\">privacy statement</a>.",
         L"You can switch online maps off at any time.",
         {{KvB::kYes, L"Yes"}, {KvB::kNo, L"No"}}});
    return {{KV_TASK_DIALOG_FILE, std::move(f)}};
}

// Everything the dialogs share between the test calls and showModal: the definitions, the answers
// to give and the record of what was shown.
struct TaskDialogState {
    std::map<KvString, DialogFile> files = builtInFiles();
    // Answers wait here by dialog id and are taken first in, first out. An id keeps its entry
    // after its last answer is taken, so an entry may hold an empty queue.
    std::map<KvString, std::deque<draxel_testing::TaskDialogAnswer>> queued;
    // Given when a dialog has no queued answer. Cancel suits every dialog, since showModal accepts
    // it even where the definition has no such button.
    int defaultAnswer = KvB::kCancel;
    std::vector<draxel_testing::TaskDialogRecord> shown;
    bool echo = false;
};

TaskDialogState& dialogs() {
    static TaskDialogState s;
    return s;
}

void replaceAll(KvString& text, const KvString& key, const KvString& value) {
    // An empty key is found at every position, so the loop below would never end.
    if (key.empty()) return;
    // The search goes on behind the inserted value, so a value that contains its own key is not
    // replaced again: with key X and value XX, aXb becomes aXXb and the next search starts at
    // position 3.
    for (size_t pos = text.find(key); pos != KvString::npos; pos = text.find(key, pos + value.size()))
        text.replace(pos, key.size(), value);
}

bool hasButton(const KvTaskDialogDefinition& def, int id) {
    for (auto& b : def.buttons)
        if (b.id == id) return true;
    return false;
}

// Close stands for an answer without a button, such as Cancel in a dialog that has only OK.
KvString buttonText(const KvTaskDialogDefinition& def, int id) {
    for (auto& b : def.buttons)
        if (b.id == id) return b.text;
    return L"Close";
}

}  // namespace

// Assigning a new state drops the queued answers, the records and the added definitions together,
// and sets the default answer and the echo back.
void draxelResetTaskDialogs() { dialogs() = TaskDialogState(); }

// Finds the definition by file and then by id, and fills in the substitutions. It returns false
// when either is unknown.
bool MvTaskDialog::load(const KvString& file, const KvString& id, const KvArray<TASKDIALOG_KEYVALUE>& substitutions) {
    // Cleared first, so that after a failed load showModal answers Cancel and does not show the
    // dialog of an earlier load.
    m_loaded = false;
    m_def = {};
    auto& files = dialogs().files;
    auto f = files.find(file);
    if (f == files.end()) return false;
    auto d = f->second.find(id);
    if (d == f->second.end()) return false;
    // The substitutions work on this copy. The stored definition keeps its placeholders for the
    // next load.
    m_def = d->second;
    // The pairs are applied in their order, each to the result of the one before. With A to B and
    // then B to C, a text A ends as C.
    for (const TASKDIALOG_KEYVALUE& kv : substitutions) {
        for (KvString* text : {&m_def.title, &m_def.mainInstruction, &m_def.content, &m_def.footer})
            replaceAll(*text, kv.key, kv.value);
        for (auto& b : m_def.buttons) replaceAll(b.text, kv.key, kv.value);
    }
    m_loaded = true;
    return true;
}

// Returns the link targets in the order they appear in the content, repeated ones included. Their
// positions are the indexes that showModal uses for linksClicked.
KvArray<KvString> MvTaskDialog::hyperlinks() const {
    KvArray<KvString> links;
    const KvString open = L"<a href=\"";
    for (size_t pos = m_def.content.find(open); pos != KvString::npos; pos = m_def.content.find(open, pos)) {
        pos += open.size();
        size_t end = m_def.content.find(L'"', pos);
        // A target without its closing quote ends the search; the links found before it are still
        // returned.
        if (end == KvString::npos) break;
        links.push_back(m_def.content.substr(pos, end - pos));
        pos = end;
    }
    return links;
}

// Plays the dialog without waiting for a user: it notifies the callback, takes an answer, lets the
// callback hold the dialog open, then records the result and returns it.
int MvTaskDialog::showModal(KvWindowHandle parent) {
    // A dialog that is not loaded sends no notification and leaves no record.
    if (!m_loaded) return KvB::kCancel;
    TaskDialogState& s = dialogs();
    if (!parent) parent = kdsw_drxlMainWnd();
    // The dialog's own handle, as its callback sees it.
    KvWindowHandle self = this;
    // Without a callback each notification counts as not handled, so a button closes the dialog.
    auto notify = [&](const KvTaskDialogNotification& n) { return m_callback ? m_callback(self, n) : false; };
    notify({kTdnCreated, 0, L""});

    const KvArray<KvString> links = hyperlinks();
    int answer = KvB::kCancel;
    while (true) {
        draxel_testing::TaskDialogAnswer choice{s.defaultAnswer, {}};
        auto q = s.queued.find(m_def.id);
        bool fromQueue = q != s.queued.end() && !q->second.empty();
        if (fromQueue) {
            // Taken off the queue before the callback runs, so another round, or a dialog with the
            // same id shown from the callback, gets the next answer.
            choice = q->second.front();
            q->second.pop_front();
        }
        // Link clicks are reported before the button. An index outside the list of links is
        // skipped.
        for (int link : choice.linksClicked)
            if (link >= 0 && static_cast<size_t>(link) < links.size())
                notify({kTdnHyperlinkClicked, 0, links[static_cast<size_t>(link)]});
        answer = choice.button;
        // An answer the dialog does not offer is recorded and turned into Cancel, so a wrong
        // script shows up in the record instead of returning an impossible button.
        if (answer != KvB::kCancel && !hasButton(m_def, answer)) {
            record(L"taskDialog " + m_def.id + L" has no button " + std::to_wstring(answer));
            answer = KvB::kCancel;
        }
        // A callback may keep the dialog open on a button; the next answer is then taken.
        if (answer != KvB::kCancel && notify({kTdnButtonClicked, answer, L""}) && fromQueue) continue;
        break;
    }
    notify({kTdnDestroyed, 0, L""});

    // One record for each dialog shown, with the texts after substitution and the final answer;
    // answers the callback held back are not in it.
    s.shown.push_back({m_def.id, m_def.title, m_def.mainInstruction, m_def.content, answer, parent});
    record(L"taskDialog " + m_def.id + L" " + std::to_wstring(answer));
    if (s.echo) {
        kvutPrintf(L"\n[%s] %s\n%s\n[%s]\n", m_def.title.c_str(), m_def.mainInstruction.c_str(), m_def.content.c_str(),
                   buttonText(m_def, answer).c_str());
    }
    return answer;
}

namespace draxel_testing {

void queueTaskDialogAnswer(const KvString& id, const TaskDialogAnswer& answer) { dialogs().queued[id].push_back(answer); }
void queueTaskDialogAnswer(const KvString& id, int button) { queueTaskDialogAnswer(id, TaskDialogAnswer{button, {}}); }
void setDefaultTaskDialogAnswer(int button) { dialogs().defaultAnswer = button; }
std::vector<TaskDialogRecord> taskDialogs() { return dialogs().shown; }
void clearTaskDialogs() { dialogs().shown.clear(); }

void addTaskDialogDefinition(const KvString& file, const KvTaskDialogDefinition& definition) {
    // Creates the file's entry if it is new and replaces a definition that has the same id. A
    // dialog already loaded keeps its own copy.
    dialogs().files[file][definition.id] = definition;
}

void removeTaskDialogDefinition(const KvString& file, const KvString& id) {
    // Looked up with find, because the index operator would create an empty file. An unknown file
    // or id changes nothing.
    auto f = dialogs().files.find(file);
    if (f != dialogs().files.end()) f->second.erase(id);
}

void setTaskDialogEcho(bool on) { dialogs().echo = on; }

}  // namespace draxel_testing
