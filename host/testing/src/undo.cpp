// The testing API's undo: groups, steps and their records in the working drawing.

#include "draxel/db.h"
#include "draxel_testing/undo.h"
#include "undo_internal.h"

namespace draxel_testing {

void beginUndoGroup(const KvString& name) { draxel_host::beginUndoGroup(kvdbWorkingDatabase(), name); }
void endUndoGroup() { draxel_host::endUndoGroup(kvdbWorkingDatabase()); }
bool undo() { return draxel_host::undoStep(kvdbWorkingDatabase(), true); }
bool redo() { return draxel_host::undoStep(kvdbWorkingDatabase(), false); }
size_t undoSteps() { return draxel_host::undoStepsHeld(false); }
size_t redoSteps() { return draxel_host::undoStepsHeld(true); }
size_t recordsOfLastUndoStep() { return draxel_host::recordsOfLastUndoStep(); }
void setUndoRecording(bool on) { draxel_host::setUndoRecording(on); }

}  // namespace draxel_testing
