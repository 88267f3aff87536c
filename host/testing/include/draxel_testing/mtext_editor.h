#pragma once
// Testing API of the in-place text editor: what the user types, and what the editor was given.

#include <optional>
#include <vector>

#include "draxel/mtext_editor.h"

namespace draxel_testing {

// The next editor accepts the text (nullopt: the user cancels). Without a queued answer the
// editor is cancelled.
DRAXEL_API void queueMTextAnswer(const std::optional<KvString>& text);

struct MTextEditRecord {
    KvString contents;  // as the editor was given them
    KvGePoint3d location;
    double textHeight = 0;
    KvDbObjectId textStyle;
    bool inPlace = false;
    IPESettings settings;  // default values when none were given
    int answer = 0;
    // Where the text's location was in the drawing window (pixels, y downward) in the current
    // viewport when the editor opened; none without a current viewport.
    std::optional<KvGePoint2d> windowPixel;
};
// Every edit, in order.
DRAXEL_API std::vector<MTextEditRecord> mtextEdits();

}  // namespace draxel_testing
