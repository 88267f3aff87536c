#pragma once
// The undo record of the viewports' live maps: which viewports' "GEOMAPMODE" changed (state
// 0) or which viewports' maps were reset (state 1).

#include <cstdint>

#include "document/backup_object.h"
#include "draxel/db.h"
#include "draxel/kv_core.h"

struct KvGeoLiveMapUndoRecord {
    enum State : int32_t { kMapModeChanged = 0, kMapsReset = 1 };
    int32_t state = kMapModeChanged;
    // Each viewport's table-record id, or its viewport entity's id when it has no record.
    KvArray<KvDbObjectId> ids;
};

// One per process; its records carry its address.
class LiveMapUndoHandler : public RegisteredUndoHandler {
public:
    static LiveMapUndoHandler& instance();
    // data: a KvGeoLiveMapUndoRecord. Writes the state's low byte, the count and the ids.
    void write(KvDbVrgFiler* filer, const void* data) override;
    void apply(KvDbVrgFiler* filer, KvDbDatabase* db) override;
};

// Writes a live-map undo record through the current drawing's backup object; nothing when
// there is no drawing, no state or the object cannot be opened.
void recordLiveMapUndo(const KvGeoLiveMapUndoRecord& payload);
