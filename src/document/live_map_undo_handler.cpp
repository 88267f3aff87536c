/*
 * Stores a live-map record in the undo stream as a state byte, a 32-bit count and that many object
 * ids.
 */
#include "document/live_map_undo_handler.h"

LiveMapUndoHandler& LiveMapUndoHandler::instance() {
    static LiveMapUndoHandler handler;
    return handler;
}

void LiveMapUndoHandler::write(KvDbVrgFiler* filer, const void* data) {
    const auto* record = static_cast<const KvGeoLiveMapUndoRecord*>(data);
    if (!filer || !record) return;
    filer->writeUInt8(static_cast<uint8_t>(record->state & 0xFF));
    // The count goes before the ids because nothing marks their end in the stream.
    filer->writeInt32(static_cast<int32_t>(record->ids.size()));
    for (const KvDbObjectId& id : record->ids) filer->writeObjectId(id);
}

// Not built yet: undoing and redoing a live-map record.
void LiveMapUndoHandler::apply(KvDbVrgFiler*, KvDbDatabase*) {}
