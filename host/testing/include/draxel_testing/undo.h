#pragma once
// Testing API of the host's undo: groups, undo and redo steps on the working database.

#include <cstddef>

#include "draxel/kv_core.h"

namespace draxel_testing {

// Opens an undo group on the working database, as a command does; groups nest, and the
// outermost end makes one step.
DRAXEL_API void beginUndoGroup(const KvString& name = L"TEST");
DRAXEL_API void endUndoGroup();
// One step back or forward; false when there is none (or a group is open).
DRAXEL_API bool undo();
DRAXEL_API bool redo();
DRAXEL_API size_t undoSteps();
DRAXEL_API size_t redoSteps();
// Records in the newest undo step.
DRAXEL_API size_t recordsOfLastUndoStep();
// Recording on (the default) or off: when off, undoFiler answers null.
DRAXEL_API void setUndoRecording(bool on);

}  // namespace draxel_testing
