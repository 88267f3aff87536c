#pragma once
// The undo record of a document's current-location display: whether the change it records
// switched the display on (1) or off (0).

#include <cstdint>

#include "document/backup_object.h"
#include "draxel/db.h"
#include "draxel/documents.h"

// One per process; its records carry its address.
class ShowMyLocationUndoHandler : public RegisteredUndoHandler {
public:
    static ShowMyLocationUndoHandler& instance();
    // data: the state byte (uint8_t).
    void write(KvDbVrgFiler* filer, const void* data) override;
    // Takes the change back: a display switched on goes off and the other way round, and the
    // record that takes that back is written in turn. A state other than 0 or 1 does nothing.
    void apply(KvDbVrgFiler* filer, KvDbDatabase* db) override;
};

// Writes a show-location record through the document's backup object; nothing without the
// document's state or when the object cannot be had or opened.
void recordShowLocationUndo(KvApDocument* document, uint8_t state);
