// The host's own commands ("UNDO", "REDO", "PLOT"), the plot preview and live preview states,
// and long commands and modeless operations begun and ended.

#include <algorithm>
#include <vector>

#include "command_run.h"
#include "draxel/editor.h"
#include "runtime_state.h"
#include "undo_internal.h"
#include "platform/letter_case.h"

using namespace draxel_host;

namespace {

struct CommandState {
    bool livePreview = false;
    std::vector<CommandRun> begun;  // by beginCommand, oldest first
};

CommandState& commandState() {
    static CommandState s;
    return s;
}

// Plotting is not drawn here: the command only runs, so that what watches commands and
// document locks sees a plot start and end.
void plotCommand() {
    KvApDocument* doc = kvCurDoc();
    record(L"plot " + (doc ? doc->fileName() : KvString(L"(no drawing)")));
    kvutPrintf(L"\nPlotted %s.\n", doc ? doc->fileName().c_str() : L"nothing");
}

void undoOrRedo(bool undoing) {
    KvApDocument* doc = kvCurDoc();
    const KvString name = doc ? undoStepName(doc->database(), !undoing) : KvString();
    if (doc && undoStep(doc->database(), undoing)) {
        kvutPrintf(undoing ? L"\nUndone: %s\n" : L"\nRedone: %s\n", name.c_str());
    } else {
        kvutPrintf(undoing ? L"\nNothing to undo.\n" : L"\nNothing to redo.\n");
    }
}

void undoCommand() { undoOrRedo(true); }
void redoCommand() { undoOrRedo(false); }

}  // namespace

KvEdCommand* draxel_host::builtInCommand(const KvString& name, bool global) {
    static KvEdCommand undo(L"DRXL", L"UNDO", L"UNDO", KvCmd::kModal | KvCmd::kNoUndoMarker, &undoCommand);
    static KvEdCommand redo(L"DRXL", L"REDO", L"REDO", KvCmd::kModal | KvCmd::kNoUndoMarker, &redoCommand);
    for (KvEdCommand* c : {&undo, &redo})
        if (platform::sameTextNoCase(global ? c->globalName() : c->localName(), name)) return c;
    static KvEdCommand plot(L"DRXL", L"PLOT", L"PLOT", KvCmd::kModal, &plotCommand);
    return platform::sameTextNoCase(name, L"plot") ? &plot : nullptr;
}

bool kvedInPlotPreview() {
    const std::vector<KvString> running = runningCommandsOf(kvCurDoc());
    return std::find(running.begin(), running.end(), L"PREVIEW") != running.end();
}

bool kvedIsLivePreviewStarted() { return commandState().livePreview; }

// Commands a test left running end with the host, so the next host starts with none.
void draxelResetCommandState() {
    auto& begun = commandState().begun;
    while (!begun.empty()) {
        CommandRun run = begun.back();
        begun.pop_back();
        endCommandRun(run, CommandEnd::kCancelled);
    }
    commandState() = CommandState();
}

namespace draxel_host {

bool beginCommand(const KvString& globalName) {
    CommandRun run;
    if (!beginCommandRun(globalName, KvCmd::kModal, run)) return false;
    commandState().begun.push_back(run);
    return true;
}

bool endCommand(CommandEnd how) {
    auto& begun = commandState().begun;
    if (begun.empty()) return false;
    CommandRun run = begun.back();
    begun.pop_back();
    endCommandRun(run, how);
    return true;
}

void beginModelessOperation(const KvString& context) {
    for (KvEditorReactor* r : editorReactors().snapshot())
        r->modelessOperationWillStart(context.c_str());
}

void endModelessOperation(const KvString& context) {
    for (KvEditorReactor* r : editorReactors().snapshot())
        r->modelessOperationEnded(context.c_str());
}

void setLivePreviewStarted(bool started) { commandState().livePreview = started; }

}  // namespace draxel_host
