#pragma once
// The drawing's backup object: it records the module's own steps (the current-location
// display, the viewports' live maps) in the host's partial-undo stream and hands each record
// back to the handler that wrote it when the step is undone or redone.

#include "draxel/db.h"
#include "draxel/undo.h"
#include "util/runtime/runtime_classes.h"

// A kind of undo record. Each handler exists once per process; a record carries its address.
class IUndoHandler {
public:
    virtual ~IUndoHandler() = default;
    // Writes the handler's payload for the data.
    virtual void write(KvDbVrgFiler* filer, const void* data) = 0;
    // Reads one payload back and carries it out for the database.
    virtual void apply(KvDbVrgFiler* filer, KvDbDatabase* db) = 0;
};

// Only handlers registered here are called back from a record: a record that outlived its
// handler (the module was unloaded and loaded again) must not call into freed code.
void registerUndoHandler(IUndoHandler* handler);
void unregisterUndoHandler(IUndoHandler* handler);
bool isRegisteredUndoHandler(const void* address);

// A handler that registers itself for its lifetime.
class RegisteredUndoHandler : public IUndoHandler {
public:
    RegisteredUndoHandler() { registerUndoHandler(this); }
    ~RegisteredUndoHandler() override { unregisterUndoHandler(this); }
    RegisteredUndoHandler(const RegisteredUndoHandler&) = delete;
    RegisteredUndoHandler& operator=(const RegisteredUndoHandler&) = delete;
};

class KvGeoBackupObject : public KvDbObject {
public:
    KVGEO_RUNTIME_CLASS_CREATABLE(KvGeoBackupObject, KvDbObject)

    // Writes a record (class tag, handler, the handler's payload for data) into the undo
    // filer. Answers eNotApplicable (2) when undo is not being recorded; a null handler writes
    // nothing. The object must be open for write.
    Drxl::ErrorStatus writePartialUndo(IUndoHandler* handler, const void* data);
    Drxl::ErrorStatus applyPartialUndo(KvDbVrgFiler* filer, KvRxClass* cls) override;
};

class KvGeoDocInfo;

// Writes one of the module's undo records (the handler's payload for data) through the
// document state's backup object; nothing without the state or its object, or when the object
// cannot be opened. During an undo the object is already open for it, and that is used as it is.
void writeModuleUndo(KvGeoDocInfo* state, IUndoHandler& handler, const void* data);
