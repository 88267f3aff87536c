/*
 * Stores which viewports' live maps changed as an undo record, and brings those maps up to date
 * when the step is undone. recordLiveMapUndo writes through the handler's write; apply reads the
 * record back, records it again and then posts a task for each viewport concerned.
 */
#include "livemap/live_map_undo_handler.h"

#include "document/doc_info.h"
#include "draxel/documents.h"
#include "draxel/viewport.h"
#include "livemap/map_manager_reactor.h"

LiveMapUndoHandler& LiveMapUndoHandler::instance() {
    static LiveMapUndoHandler handler;
    return handler;
}

void LiveMapUndoHandler::write(KvDbVrgFiler* filer, const void* data) {
    const auto* record = static_cast<const KvGeoLiveMapUndoRecord*>(data);
    if (!filer || !record) return;
    // State 1 with two ids is stored as the byte 1, the count 2 and the two ids. apply reads in
    // this same order, so the two methods must change together.
    filer->writeUInt8(static_cast<uint8_t>(record->state & 0xFF));
    filer->writeInt32(static_cast<int32_t>(record->ids.size()));
    for (const KvDbObjectId& id : record->ids) filer->writeObjectId(id);
}

void LiveMapUndoHandler::apply(KvDbVrgFiler* filer, KvDbDatabase* db) {
    KvGeoLiveMapUndoRecord record;
    uint8_t state = 0;
    if (!filer || filer->readUInt8(&state) != Drxl::eOk) state = 0;
    record.state = state;
    int32_t count = 0;
    if (filer && filer->readInt32(&count) == Drxl::eOk) {
        for (int32_t i = 0; i < count; ++i) {
            KvDbObjectId id;
            // A read that fails part-way ends the loop, and the ids already read are still used.
            if (filer->readObjectId(&id) != Drxl::eOk) break;
            record.ids.push_back(id);
        }
    }
    // Written again, so that the step can be taken back once more.
    recordLiveMapUndo(record);

    // Recording comes before these checks, so it is attempted even when there are no maps to
    // update.
    KvApDocument* document = kvDocManagerPtr()->document(db);
    KvGeoMapManagerReactor* reactor = KvGeoMapManagerReactor::get();
    if (!document || !KvGeoDocInfo::get(document) || !reactor) return;
    // The viewports' "GEOMAPMODE" values are the host's, restored by the undo itself: they are
    // read once it is over.
    for (const KvDbObjectId& id : record.ids) {
        if (id.isNull()) continue;
        // A mode change is posted whether or not the viewport has a manager, while a reset is
        // posted only where one exists.
        if (record.state == KvGeoLiveMapUndoRecord::kMapModeChanged) reactor->postViewportTask(id, false);
        if (record.state == KvGeoLiveMapUndoRecord::kMapsReset && reactor->managerForId(id))
            reactor->postViewportTask(id, true);
    }
}

void recordLiveMapUndo(const KvGeoLiveMapUndoRecord& payload) {
    if (!kvdbWorkingDatabase() && !kvDefaultGlobals()) return;
    writeModuleUndo(KvGeoDocInfo::get(kvCurDoc()), LiveMapUndoHandler::instance(), &payload);
}
