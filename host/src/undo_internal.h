#pragma once
// Host internals of undo: the command loop's groups, objects open for undo, the host's own
// UNDO and REDO commands.

#include "draxel/db.h"
#include "draxel/editor.h"

namespace draxel_host {

void beginUndoGroup(KvDbDatabase* db, const KvString& name);
// Only looks the database up, so a database that went during the command is harmless.
void endUndoGroup(const KvDbDatabase* db);
bool undoStep(KvDbDatabase* db, bool undoing);
bool isOpenForUndo(const KvDbObject* obj);
// assertWriteEnabled(false, true): the object begins a new partial-undo record.
void startPartialUndoRecord(const KvDbObject* obj);
// The host's own commands (group "DRXL"), found when no registered command has the name.
KvEdCommand* builtInCommand(const KvString& name, bool global);

}  // namespace draxel_host
