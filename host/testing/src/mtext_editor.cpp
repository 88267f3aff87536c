// The testing API of the in-place text editor.

#include "draxel_testing/mtext_editor.h"
#include "mtext_editor_internal.h"

namespace draxel_testing {

void queueMTextAnswer(const std::optional<KvString>& text) { draxel_host::queueMTextAnswer(text); }

std::vector<MTextEditRecord> mtextEdits() {
    std::vector<MTextEditRecord> edits;
    for (const draxel_host::MTextEdit& e : draxel_host::mtextEdits())
        edits.push_back({e.contents, e.location, e.textHeight, e.textStyle, e.inPlace, e.settings, e.answer,
                         e.windowPixel});
    return edits;
}

}  // namespace draxel_testing
