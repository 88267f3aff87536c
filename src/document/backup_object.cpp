/*
 * Writes module state into a drawing's undo records and plays it back through the handler that
 * wrote it. writeModuleUndo opens the drawing's backup object, which records its class, the
 * handler's address and the handler's data; applyPartialUndo reads them back in that order.
 */
#include "document/backup_object.h"

#include <set>

#include "document/doc_info.h"

namespace {

std::set<const void*>& undoHandlers() {
    static std::set<const void*> handlers;
    return handlers;
}

}  // namespace

void registerUndoHandler(IUndoHandler* handler) {
    if (handler) undoHandlers().insert(handler);
}

void unregisterUndoHandler(IUndoHandler* handler) { undoHandlers().erase(handler); }

bool isRegisteredUndoHandler(const void* address) { return address && undoHandlers().count(address) != 0; }

Drxl::ErrorStatus KvGeoBackupObject::writePartialUndo(IUndoHandler* handler, const void* data) {
    assertWriteEnabled(false, true);
    KvDbVrgFiler* filer = undoFiler();
    if (!filer) return Drxl::eNotApplicable;
    // Without a handler nothing is written, and that counts as success.
    if (!handler) return Drxl::eOk;
    filer->writeAddress(desc());
    filer->writeAddress(handler);
    handler->write(filer, data);
    return Drxl::eOk;
}

Drxl::ErrorStatus KvGeoBackupObject::applyPartialUndo(KvDbVrgFiler* filer, KvRxClass* cls) {
    if (cls != desc()) return KvDbObject::applyPartialUndo(filer, cls);
    void* address = nullptr;
    if (filer->readAddress(&address) != Drxl::eOk) return Drxl::eOk;
    // The recorded address may outlive its handler, so it is used only while registered; otherwise
    // the record is skipped.
    if (isRegisteredUndoHandler(address)) static_cast<IUndoHandler*>(address)->apply(filer, database());
    return Drxl::eOk;
}

void writeModuleUndo(KvGeoDocInfo* state, IUndoHandler& handler, const void* data) {
    if (!state) return;
    KvDbObjectId backupId;
    state->backupObjectId(backupId);
    if (backupId.isNull()) return;
    KvDbObjectPointer<KvGeoBackupObject> backup(backupId, KvDb::kForWrite);
    if (!backup) return;
    backup->writePartialUndo(&handler, data);
}
