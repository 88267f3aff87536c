// The block editor of "KvOstrel.pgx": its reactors and its open, set-aside and closed states.

#include "draxel/block_editor.h"

#include <algorithm>
#include <vector>

#include "draxel/sysvars.h"
#include "draxel_testing/block_editor.h"
#include "draxel_testing/host_testing.h"
#include "host_state.h"

using namespace draxel_host;

namespace {

// The editor opens from kClosed, moves between kOpen and kPaused, and closes from either of those.
// The variable "BLOCKEDITOR" is 1 in kOpen alone, so a paused editor reads as 0.
enum class Editor { kClosed, kOpen, kPaused };

// A default-made value is the unloaded state, which is why load, unload and reset can all start by
// assigning a fresh one. The reactors are borrowed: nothing here deletes them.
struct BlockEditor {
    bool loaded = false;  // "KvOstrel.pgx" is loaded
    Editor editor = Editor::kClosed;
    std::vector<KvAeEditReactor*> reactors;
};

BlockEditor& blockEditor() {
    static BlockEditor b;
    return b;
}

void setBlockEditorVariable(bool on) { draxel_testing::setSysVar(L"BLOCKEDITOR", KvResBuf::ofShort(on ? 1 : 0)); }

// Walks a copy of the list, so a reactor may add or remove reactors while it is told. One removed
// during the round is still called and must live until the round ends.
template <class F>
void tellReactors(F notify) {
    for (KvAeEditReactor* r : std::vector<KvAeEditReactor*>(blockEditor().reactors)) notify(r);
}

// Moves from one state to the next: the variable first, so reactors read the new value.
bool step(Editor from1, Editor from2, Editor to, void (KvAeEditReactor::*notify)(), const wchar_t* event) {
    BlockEditor& b = blockEditor();
    // A move with a single starting state passes it twice; exit passes kOpen and kPaused. From any
    // other state nothing changes and no reactor hears of it.
    if (!b.loaded || (b.editor != from1 && b.editor != from2)) return false;
    b.editor = to;
    setBlockEditorVariable(to == Editor::kOpen);
    record(event);
    tellReactors([&](KvAeEditReactor* r) { (r->*notify)(); });
    return true;
}

}  // namespace

bool addAeAeEditReactor(KvAeEditReactor* reactor) {
    auto& v = blockEditor().reactors;
    if (!blockEditor().loaded || !reactor) return false;
    // Adding a reactor again answers true but keeps one entry, so it is told once per step.
    if (std::find(v.begin(), v.end(), reactor) == v.end()) v.push_back(reactor);
    return true;
}

bool removeAeAeEditReactor(KvAeEditReactor* reactor) {
    auto& v = blockEditor().reactors;
    auto it = std::find(v.begin(), v.end(), reactor);
    if (!blockEditor().loaded || it == v.end()) return false;
    v.erase(it);
    return true;
}

bool draxelLoadBlockEditor() {
    blockEditor() = BlockEditor();
    blockEditor().loaded = true;
    return true;
}

void draxelUnloadBlockEditor() {
    // Reactors are not told of an unload; the variable alone is put back, and only when the editor
    // was not closed.
    if (blockEditor().editor != Editor::kClosed) setBlockEditorVariable(false);
    blockEditor() = BlockEditor();
}

void draxelResetBlockEditor() { blockEditor() = BlockEditor(); }

namespace draxel_testing {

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
    // Every reactor may veto the exit, and the first refusal leaves state and variable as they
    // were. The state is tested again in step, because a reactor may have changed it while being
    // asked.
    for (KvAeEditReactor* r : std::vector<KvAeEditReactor*>(b.reactors))
        if (!r->blockEditorMayExit()) return false;
    return step(Editor::kOpen, Editor::kPaused, Editor::kClosed, &KvAeEditReactor::blockEditorExited,
                L"blockEditor exited");
}

size_t blockEditorReactorCount() { return blockEditor().reactors.size(); }

}  // namespace draxel_testing
