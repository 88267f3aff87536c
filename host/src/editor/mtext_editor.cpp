// The in-place text editor, answered by tests and sessions.

#include "draxel/mtext_editor.h"

#include <deque>

#include "draxel/editor.h"
#include "draxel/viewport.h"
#include "command_line.h"
#include "mtext_editor_internal.h"
#include "runtime_state.h"

using namespace draxel_host;

namespace {

// Answers are taken in the order they were queued. An entry holding nullopt is a queued cancel,
// and an empty queue has the same effect.
struct MTextEditor {
    std::deque<std::optional<KvString>> answers;
    std::vector<MTextEdit> edits;
};

MTextEditor& editor() {
    static MTextEditor e;
    return e;
}

}  // namespace

int kvEditMTextInteractive(KvDbMText* mtext, bool inPlace, IPESettings* settings) {
    if (!mtext) return -1;
    MTextEditor& e = editor();
    std::optional<KvString> typed;
    if (!e.answers.empty()) {
        typed = e.answers.front();
        e.answers.pop_front();
    }
    // Taken before setContents runs, so the record keeps the text the editor was given, not the
    // text that was typed.
    MTextEdit r{mtext->contents(), mtext->location(), mtext->textHeight(), mtext->textStyle(),
                                      inPlace, settings ? *settings : IPESettings(), 0, std::nullopt};
    // The editor opens where the text sits on screen.
    if (KvHostGlobals* g = kvAppServicesGlobals(); KvViewport* vp = g ? g->currentViewport() : nullptr) {
        KvGePoint2d pixel;
        if (kvedCoordFromWorldToPixel(vp->number(), mtext->location(), pixel)) r.windowPixel = pixel;
    }
    // The answer stays 0 on a cancel and also when setContents refuses the text; the edit is
    // recorded in either case.
    if (typed && mtext->setContents(*typed) == Drxl::eOk) r.answer = 1;
    e.edits.push_back(r);
    record(L"editMText " + std::to_wstring(r.answer));
    kvutPrintf(r.answer > 0 ? L"\n[Text editor] %s\n" : L"\n[Text editor] *Cancel*\n", typed ? typed->c_str() : L"");
    return r.answer;
}

// Drops unread answers together with the recorded edits, so answers left over from one run cannot
// feed the next.
void draxelResetMTextEditor() { editor() = MTextEditor(); }

void draxel_host::queueMTextAnswer(const std::optional<KvString>& text) { editor().answers.push_back(text); }
std::vector<MTextEdit> draxel_host::mtextEdits() { return editor().edits; }
