#pragma once
// The in-place text editor's answers to come and the edits it made.

#include <optional>
#include <vector>

#include "draxel/mtext_editor.h"

namespace draxel_host {

struct MTextEdit {
    KvString contents;  // as the editor was given them
    KvGePoint3d location;
    double textHeight = 0;
    KvDbObjectId textStyle;
    bool inPlace = false;
    IPESettings settings;  // default values when none were given
    int answer = 0;
    // Where the text's location was in the drawing window (pixels, y downward) in the current
    // viewport when the editor opened.
    std::optional<KvGePoint2d> windowPixel;
};

// The next editor accepts the text (nullopt: the user cancels).
void queueMTextAnswer(const std::optional<KvString>& text);
std::vector<MTextEdit> mtextEdits();

}  // namespace draxel_host
