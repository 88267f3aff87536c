#pragma once
// Host internals of undo: the command loop's groups, objects open for undo.

#include <cstddef>
#include <functional>

#include "draxel/db.h"

namespace draxel_host {

void beginUndoGroup(KvDbDatabase* db, const KvString& name);
// Only looks the database up, so a database that went during the command is harmless.
void endUndoGroup(const KvDbDatabase* db);
bool undoStep(KvDbDatabase* db, bool undoing);
// The steps the working drawing holds to undo (or redo), and the records of the newest undo.
size_t undoStepsHeld(bool redoing);
size_t recordsOfLastUndoStep();
// Whether changes are recorded for undo at all.
void setUndoRecording(bool on);
bool isOpenForUndo(const KvDbObject* obj);
// assertWriteEnabled(false, true): the object begins a new partial-undo record.
void startPartialUndoRecord(const KvDbObject* obj);
// Records a change of the host's own in the step being recorded (or applied) on the
// database; nothing when none is, or while changes are not recorded.
void recordHostChange(const KvDbDatabase* db, std::function<void()> revert);
// Changes made while one lives are not recorded (an aborted transaction takes back what it
// did, and that is no step to undo).
class HostChangesUnrecorded {
public:
    HostChangesUnrecorded();
    ~HostChangesUnrecorded();
    HostChangesUnrecorded(const HostChangesUnrecorded&) = delete;
    HostChangesUnrecorded& operator=(const HostChangesUnrecorded&) = delete;
};
// Erases or un-erases an object whoever holds it (a holder with write access keeps it open);
// a geographic data object erased stops being the drawing's, un-erased becomes it again.
void setObjectErased(KvDbDatabase* db, KvDbObjectId id, bool erasing);
// Whether an object is the geographic data of a drawing (the geographic area tells).
void setGeoDataTest(bool (*isGeoData)(const KvDbObject* obj));
// The name of the step undo (or redo) would take back next; empty when none.
KvString undoStepName(const KvDbDatabase* db, bool redoing);

}  // namespace draxel_host
