// The testing API's host: starting and stopping it, its records, prompts answered, documents.

#include <csignal>

#include "draxel/context_menus.h"
#include "draxel/documents.h"
#include "draxel/editor.h"
#include "draxel/geo_data.h"
#include "draxel/geo_map.h"
#include "draxel/db_line.h"
#include "draxel/geo_marker.h"
#include "draxel/gi.h"
#include "draxel/host_app.h"
#include "draxel/layout.h"
#include "draxel/sortents.h"
#include "draxel/symbol_tables.h"
#include "draxel_testing/host_testing.h"
#include "draxel_testing/prompts.h"
#include "application_internal.h"
#include "command_line.h"
#include "documents_internal.h"
#include "geo_data_internal.h"
#include "runtime_state.h"
#include "sysvars_internal.h"

using namespace draxel_host;

// Starts and stops the host in one process and gives tests its records and switches. startHost
// fills the shared state, installs modules and variables, and opens a first document; stopHost
// shuts the modules down, closes the drawings and then puts each service back, so that the next
// start begins afresh. Nearly everything lives in state(), commandLine() and openDocuments(),
// which the functions here read and change directly. The events and the transcript are each
// guarded by their own mutex, which must be held to touch them.
void draxelShutdownModules(const std::function<void()>& closeDrawings);
void draxelResetSiblings();
void draxelResetGeoMapProcessFlags();
void draxelResetTaskDialogs();
void draxelResetUndo();
void draxelResetProgressMeters();
void draxelResetStatusBar();
void draxelResetWebServices();
void draxelResetDroppedTasks();
void draxelResetFileDialogs();
void draxelBindViewportVariables();
void draxelBindDrawingVariables();
void draxelResetGraphics();
void draxelResetHostServices();
void draxelResetCursor();
void draxelResetBrowsers();
void draxelResetWindows();
void draxelResetInternalSettings();

namespace draxel_testing {

namespace {
bool g_started = false;

void closeAllDocuments() {
    // A reference to the live list: the loop ends only because closing a document takes it out of
    // that list. Documents are closed from the last one to the first.
    auto& open = openDocuments().documents;
    while (!open.empty()) draxel_host::closeDocument(open.back().get());
}
}

void startHost(const HostOptions& options) {
    // Starting twice is a restart: the running host is taken down completely first, so nothing
    // from its session carries over.
    if (g_started) stopHost();
    // A write past the file-size limit then fails with EFBIG, which its writer handles, instead
    // of ending the process.
    ::signal(SIGXFSZ, SIG_IGN);
    State& s = state();
    s.background = options.backgroundMode;
    s.moduleFolder = options.moduleFolder;
    // The thread that calls startHost becomes the host's main thread.
    s.mainThread = std::this_thread::get_id();
    resetFrameworkObjects(hostClasses());
    installBuiltInModules();
    installSystemVariables();
    // The variables are installed just above and only then bound to viewports and drawings; keep
    // this order.
    draxelBindViewportVariables();
    draxelBindDrawingVariables();
    kvrxDynamicLinker();
    KvEdCommandStack::get();
    KvEditor::get();
    // Set before the first document is made, so code that runs during its creation already finds
    // hostStarted true.
    g_started = true;
    newDocument(options.drawingName);
}

void stopHost() {
    if (!g_started) return;
    State& s = state();
    // The modules are given the closing of the drawings as a callback, so the shutdown decides at
    // which point it happens.
    draxelShutdownModules(closeAllDocuments);
    // Closes whatever is still open after the shutdown, and does nothing when the list is already
    // empty.
    closeAllDocuments();
    DocumentsState& docs = openDocuments();
    docs.current = nullptr;
    // Reactors are dropped only after the documents are closed, so those still registered can hear
    // of the closing.
    docs.reactors.clear();
    editorReactors().clear();
    s.idleCallbacks.clear();
    dropPostedTasks();
    CommandLine& line = commandLine();
    line.answers.clear();
    // Cleared along with the queued answers; otherwise a source set by one session would go on
    // answering prompts in the next, and its captures could be gone by then.
    line.answerSource = nullptr;
    line.initGetKeywords.clear();
    line.initGetFlags = 0;
    line.lastKeyword.clear();
    docs.vetoed = false;
    s.failingModules.clear();
    s.messageBoxes.clear();
    geoMarkerUpdateCount() = 0;
    s.resourceHandle = nullptr;
    line.pickfirst.clear();
    draxelResetSiblings();
    draxelResetGeoMapProcessFlags();
    draxelResetTaskDialogs();
    draxelResetUndo();
    draxelResetProgressMeters();
    draxelResetStatusBar();
    draxelResetWebServices();
    draxelResetDroppedTasks();
    draxelResetHostServices();
    draxel_testing::clearPromptsAsked();
    draxelResetFileDialogs();
    draxelResetGraphics();
    draxelResetCursor();
    draxelResetBrowsers();
    draxelResetWindows();
    draxelResetInternalSettings();
    // The same reset that startHost makes, so the framework objects are not left over while the
    // host is stopped.
    resetFrameworkObjects(hostClasses());
    {
        std::lock_guard lock(s.transcriptMutex);
        s.transcript.clear();
        s.transcriptSink = nullptr;
    }
    {
        std::lock_guard lock(s.eventsMutex);
        s.events.clear();
    }
    // Removed near the very end, so events recorded during the teardown still reach the hook,
    // although the stored list is emptied just above.
    setEventHook(nullptr);
    g_started = false;
}

bool hostStarted() { return g_started; }

// Shuts the modules down but leaves the host marked as started, so stopHost still does its full
// reset later.
void quitModules() { draxelShutdownModules(closeAllDocuments); }

std::vector<KvString> events() {
    State& s = state();
    std::lock_guard lock(s.eventsMutex);
    // The copy is made while the lock is held, so the caller can go through it while other threads
    // record more.
    return s.events;
}

void clearEvents() {
    State& s = state();
    std::lock_guard lock(s.eventsMutex);
    s.events.clear();
}

void recordEvent(const KvString& event) { record(event); }

void setEventHook(std::function<void(const KvString&)> hook) { draxel_host::setEventHook(std::move(hook)); }

KvString transcript() {
    State& s = state();
    std::lock_guard lock(s.transcriptMutex);
    return s.transcript;
}

void clearTranscript() {
    State& s = state();
    std::lock_guard lock(s.transcriptMutex);
    s.transcript.clear();
}

void setTranscriptSink(std::function<void(const KvString&)> sink) {
    State& s = state();
    std::lock_guard lock(s.transcriptMutex);
    // Replaced under the same mutex as the transcript text, so the sink does not change while
    // another thread holds that lock.
    s.transcriptSink = std::move(sink);
}

void queueAnswers(const std::vector<KvString>& answers) {
    // Added behind the answers already waiting, so several calls queue up in the order they were
    // made.
    for (auto& a : answers) commandLine().answers.push_back(a);
}

void setAnswerSource(std::function<std::optional<KvString>()> source) { commandLine().answerSource = std::move(source); }
size_t pendingAnswers() { return commandLine().answers.size(); }

void setModuleFolder(const std::string& folder) { state().moduleFolder = folder; }
std::string moduleFolder() { return state().moduleFolder; }

void setModuleLoadFails(const KvString& fileName, bool fails) {
    if (fails) {
        // Names are stored in lower case and removed the same way, so a failure set for Tools.dll
        // is lifted by tools.DLL.
        state().failingModules.insert(lower(fileName));
    } else {
        state().failingModules.erase(lower(fileName));
    }
}

void setBackgroundMode(bool on) { state().background = on; }

std::vector<MessageBoxRecord> messageBoxes() {
    std::vector<MessageBoxRecord> boxes;
    for (const MessageBoxNote& b : state().messageBoxes) boxes.push_back({b.text, b.caption, b.icon});
    return boxes;
}

// Goes through the forced setter, the same one that activateViewport uses, and returns its result
// code unchanged.
int setSysVar(const KvString& name, const KvResBuf& value) { return draxel_host::setSysVarForced(name, value); }

// Changes only the script bit; the other bits of the command-active state are not named here.
void setScriptRunning(bool running) { setCommandActiveBit(kCommandActiveScript, running); }

int geoMarkerUpdates() { return geoMarkerUpdateCount(); }

}  // namespace draxel_testing
