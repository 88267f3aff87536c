// The host's own "PLOT", the plot preview and live preview states, and commands begun and
// ended by tests.

#include <algorithm>
#include <vector>

#include "command_run.h"
#include "draxel/editor.h"
#include "draxel_testing/commands.h"
#include "host_state.h"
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

}  // namespace

KvEdCommand* draxel_host::plotBuiltInCommand(const KvString& name, bool) {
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
        endCommandRun(run, draxel_testing::CommandEnd::kCancelled);
    }
    commandState() = CommandState();
}

namespace draxel_testing {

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
    for (KvEditorReactor* r : state().editorReactors.snapshot())
        r->modelessOperationWillStart(context.c_str());
}

void endModelessOperation(const KvString& context) {
    for (KvEditorReactor* r : state().editorReactors.snapshot())
        r->modelessOperationEnded(context.c_str());
}

void setLivePreviewStarted(bool started) { commandState().livePreview = started; }

}  // namespace draxel_testing
