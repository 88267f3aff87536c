// The block editor of "KvOstrel.pgx": its reactors and its open, set-aside and closed states.

#include "draxel/block_editor.h"

#include <vector>

#include "draxel/sysvars.h"
#include "block_editor_internal.h"
#include "runtime_state.h"
#include "reactor_list.h"
#include "sysvars_internal.h"

using namespace draxel_host;

namespace {

enum class Editor { kClosed, kOpen, kPaused };

struct BlockEditor {
    bool loaded = false;  // "KvOstrel.pgx" is loaded
    Editor editor = Editor::kClosed;
    ReactorList<KvAeEditReactor*> reactors;
};

BlockEditor& blockEditor() {
    static BlockEditor b;
    return b;
}

void setBlockEditorVariable(bool on) { setSysVarForced(L"BLOCKEDITOR", KvResBuf::ofShort(on ? 1 : 0)); }

// Moves from one state to the next: the variable first, so reactors read the new value.
bool step(Editor from1, Editor from2, Editor to, void (KvAeEditReactor::*notify)(), const wchar_t* event) {
    BlockEditor& b = blockEditor();
    if (!b.loaded || (b.editor != from1 && b.editor != from2)) return false;
    b.editor = to;
    setBlockEditorVariable(to == Editor::kOpen);
    record(event);
    b.reactors.notify([&](KvAeEditReactor* r) { (r->*notify)(); });
    return true;
}

}  // namespace

// A reactor already added is not added again, and the call still succeeds.
bool addAeAeEditReactor(KvAeEditReactor* reactor) {
    if (!blockEditor().loaded || !reactor) return false;
    blockEditor().reactors.add(reactor);
    return true;
}

bool removeAeAeEditReactor(KvAeEditReactor* reactor) {
    return blockEditor().loaded && blockEditor().reactors.remove(reactor);
}

bool draxelLoadBlockEditor() {
    blockEditor() = BlockEditor();
    blockEditor().loaded = true;
    return true;
}

void draxelUnloadBlockEditor() {
    if (blockEditor().editor != Editor::kClosed) setBlockEditorVariable(false);
    blockEditor() = BlockEditor();
}

void draxelResetBlockEditor() { blockEditor() = BlockEditor(); }

// ---- the user's moves in and out of the block editor

namespace draxel_host {

bool enterBlockEditor() {
    return step(Editor::kClosed, Editor::kClosed, Editor::kOpen, &KvAeEditReactor::blockEditorEntered,
                L"blockEditor entered");
}

bool pauseBlockEditor() {
    return step(Editor::kOpen, Editor::kOpen, Editor::kPaused, &KvAeEditReactor::blockEditorPaused,
                L"blockEditor paused");
}

bool resumeBlockEditor() {
    return step(Editor::kPaused, Editor::kPaused, Editor::kOpen, &KvAeEditReactor::blockEditorResumed,
                L"blockEditor resumed");
}

bool exitBlockEditor() {
    BlockEditor& b = blockEditor();
    if (!b.loaded || b.editor == Editor::kClosed) return false;
    for (KvAeEditReactor* r : b.reactors.snapshot())
        if (!r->blockEditorMayExit()) return false;
    return step(Editor::kOpen, Editor::kPaused, Editor::kClosed, &KvAeEditReactor::blockEditorExited,
                L"blockEditor exited");
}

size_t blockEditorReactorCount() { return blockEditor().reactors.size(); }

}  // namespace draxel_host
