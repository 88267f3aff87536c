// The testing API of the editor: long commands and modeless operations, the block editor, the
// prompts asked, the selection prompt's records and answers, and the cursor.

#include "block_editor_internal.h"
#include "command_line.h"
#include "command_run.h"
#include "cursor_internal.h"
#include "draxel_testing/block_editor.h"
#include "draxel_testing/commands.h"
#include "draxel_testing/cursor.h"
#include "draxel_testing/prompts.h"
#include "draxel_testing/selection_prompt.h"
#include "selection_prompt_internal.h"

namespace draxel_testing {

// ---- commands

bool beginCommand(const KvString& globalName) { return draxel_host::beginCommand(globalName); }
// The cast goes by number, so both CommandEnd enums must give the same value to the same ending.
// The compiler does not notice when one of them is reordered.
bool endCommand(CommandEnd how) { return draxel_host::endCommand(static_cast<draxel_host::CommandEnd>(how)); }
void beginModelessOperation(const KvString& context) { draxel_host::beginModelessOperation(context); }
void endModelessOperation(const KvString& context) { draxel_host::endModelessOperation(context); }
void setLivePreviewStarted(bool started) { draxel_host::setLivePreviewStarted(started); }

// ---- the block editor

bool enterBlockEditor() { return draxel_host::enterBlockEditor(); }
bool pauseBlockEditor() { return draxel_host::pauseBlockEditor(); }
bool resumeBlockEditor() { return draxel_host::resumeBlockEditor(); }
bool exitBlockEditor() { return draxel_host::exitBlockEditor(); }
size_t blockEditorReactorCount() { return draxel_host::blockEditorReactorCount(); }

// ---- prompts

std::vector<PromptRecord> promptsAsked() {
    // Returns copies, so a list fetched before clearPromptsAsked keeps its entries afterwards.
    std::vector<PromptRecord> out;
    for (const auto& p : draxel_host::promptsAsked())
        out.push_back({p.kind, p.text, p.basePoint, p.dashed, p.keywords, p.defaultValue});
    return out;
}
void clearPromptsAsked() { draxel_host::clearPromptsAsked(); }

std::vector<SelectionPromptRecord> selectionPrompts() {
    // Fields are matched by position, so a field added to SelectionPromptRecord has to be added at
    // the same place in the initializer below.
    std::vector<SelectionPromptRecord> out;
    for (const auto& p : draxel_host::selectionPrompts())
        out.push_back({p.text, p.filter, p.rejectLocked, p.status, p.selected, p.filteredOut, p.onLockedLayers});
    return out;
}
bool objectsOfAnswer(const KvString& answer, std::vector<KvDbObjectId>& ids) {
    return draxel_host::objectsOfAnswer(answer, ids);
}
KvString selectionAnswer(const std::vector<KvDbObjectId>& ids) { return draxel_host::selectionAnswer(ids); }

// ---- the cursor

namespace {
// Used for the list of tooltips and for the hook, so a tooltip looks the same whichever way a test
// learns of it.
ToolTipRecord recordOf(const draxel_host::ToolTipRecord& r) { return {r.viewportNumber, r.x, r.y, r.text}; }
}  // namespace

// The result is optional. With a null pointer the host also gets null and is not asked for the
// details.
bool moveCursor(int viewportNumber, double x, double y, CursorResult* result) {
    draxel_host::CursorResult moved;
    // On failure the function leaves before the copy below, so the caller's result keeps its old
    // contents.
    if (!draxel_host::moveCursor(viewportNumber, x, y, result ? &moved : nullptr)) return false;
    if (result) *result = {moved.pointComputed, moved.point, moved.toolTip};
    return true;
}

std::vector<ToolTipRecord> toolTipsShown() {
    std::vector<ToolTipRecord> out;
    for (const auto& r : draxel_host::toolTipsShown()) out.push_back(recordOf(r));
    return out;
}
KvString currentToolTip() { return draxel_host::currentToolTip(); }
void setToolTipShownHook(std::function<void(const ToolTipRecord&)> hook) {
    // An empty hook has to become a null one. Wrapped in the lambda below it would look like a set
    // hook to the host, and calling it would throw std::bad_function_call.
    if (!hook) {
        draxel_host::setToolTipShownHook(nullptr);
        return;
    }
    // The lambda owns the hook, so it lives as long as the host keeps the lambda. The record
    // passed in is a temporary made for this one call; a hook that wants it later must copy it.
    draxel_host::setToolTipShownHook([hook = std::move(hook)](const draxel_host::ToolTipRecord& r) { hook(recordOf(r)); });
}

}  // namespace draxel_testing
