// Application services, the host's class list and its start and stop.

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
#include "draxel_testing/prompts.h"
#include "host_state.h"

using namespace draxel_host;

KvString kvHostProductRegistryKey() { return L"Software\\Draxel\\R1.0"; }

KvWindowHandle kdsw_drxlMainWnd() {
    static int mainWindow;
    return &mainWindow;
}

std::vector<KvRxClass*> draxel_host::hostClasses() {
    return {KvRxObject::desc(),     KvRxDynamicLinker::desc(), KvDbObject::desc(),
            KvDbEntity::desc(),     KvDbBlockTableRecord::desc(), KvDbDictionary::desc(),
            KvDbGeoData::desc(),    KvEditorReactor::desc(),   KvEditorReactor2::desc(),
            KvEditorReactor3::desc(), KvApDocManagerReactor::desc(), KvGiDrawable::desc(),
            KvEdInputPointMonitor::desc(), KvDbSortentsTable::desc(),
            KvDbLayout::desc(), KvDbViewport::desc(), KvDbViewportTableRecord::desc(), KvDbVXTableRecord::desc(),
            KvDbLine::desc(),       KvEdUIContext::desc(),
            KvDbSymbolTableRecord::desc(), KvDbLayerTableRecord::desc(), KvDbTextStyleTableRecord::desc(),
            KvDbSymbolTable::desc(), KvDbLayerTable::desc(), KvDbTextStyleTable::desc(),
            KvDbMText::desc(), KvDbGeoPositionMarker::desc()};
}

void draxelShutdownModules();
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
}

void startHost(const HostOptions& options) {
    if (g_started) stopHost();
    // A write past the file-size limit then fails with EFBIG, which its writer handles, instead
    // of ending the process.
    ::signal(SIGXFSZ, SIG_IGN);
    State& s = state();
    s.background = options.backgroundMode;
    s.moduleFolder = options.moduleFolder;
    s.mainThread = std::this_thread::get_id();
    resetFrameworkObjects();
    installSystemVariables();
    draxelBindViewportVariables();
    draxelBindDrawingVariables();
    kvrxDynamicLinker();
    KvEdCommandStack::get();
    KvEditor::get();
    g_started = true;
    newDocument(options.drawingName);
}

void stopHost() {
    if (!g_started) return;
    State& s = state();
    draxelShutdownModules();
    while (!s.documents.empty()) closeDocument(s.documents.back().get());
    s.current = nullptr;
    s.docReactors.clear();
    s.editorReactors.clear();
    s.idleCallbacks.clear();
    dropPostedTasks();
    s.answers.clear();
    s.answerSource = nullptr;
    s.initGetKeywords.clear();
    s.initGetFlags = 0;
    s.lastKeyword.clear();
    s.vetoed = false;
    s.failingModules.clear();
    s.messageBoxes.clear();
    s.geoMarkerUpdates = 0;
    s.resourceHandle = nullptr;
    s.pickfirst.clear();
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
    resetFrameworkObjects();
    {
        std::lock_guard lock(s.transcriptMutex);
        s.transcript.clear();
        s.transcriptSink = nullptr;
    }
    {
        std::lock_guard lock(s.eventsMutex);
        s.events.clear();
    }
    setEventHook(nullptr);
    g_started = false;
}

bool hostStarted() { return g_started; }

void quitModules() { draxelShutdownModules(); }

std::vector<KvString> events() {
    State& s = state();
    std::lock_guard lock(s.eventsMutex);
    return s.events;
}

void clearEvents() {
    State& s = state();
    std::lock_guard lock(s.eventsMutex);
    s.events.clear();
}

void recordEvent(const KvString& event) { record(event); }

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
    s.transcriptSink = std::move(sink);
}

void queueAnswers(const std::vector<KvString>& answers) {
    for (auto& a : answers) state().answers.push_back(a);
}

void setAnswerSource(std::function<std::optional<KvString>()> source) { state().answerSource = std::move(source); }
size_t pendingAnswers() { return state().answers.size(); }

void setModuleFolder(const std::string& folder) { state().moduleFolder = folder; }
std::string moduleFolder() { return state().moduleFolder; }

void setModuleLoadFails(const KvString& fileName, bool fails) {
    if (fails) {
        state().failingModules.insert(lower(fileName));
    } else {
        state().failingModules.erase(lower(fileName));
    }
}

void setBackgroundMode(bool on) { state().background = on; }

std::vector<MessageBoxRecord> messageBoxes() { return state().messageBoxes; }

int setSysVar(const KvString& name, const KvResBuf& value) {
    KvRxVariable* v = KvRxVariablesDictionary::get()->getVariable(name);
    if (!v) {
        KvRxVariablesDictionary::get()->addVariable(name, value);
        return RTNORM;
    }
    if (v->isReadOnly()) {
        v->forceValue(value);
        for (KvEditorReactor* r : state().editorReactors.snapshot())
            r->sysVarChanged(v->name().c_str(), true);
        return RTNORM;
    }
    return v->setValue(value, nullptr);
}

int geoMarkerUpdates() { return state().geoMarkerUpdates; }

}  // namespace draxel_testing
