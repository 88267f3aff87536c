#pragma once
// The partial-undo stream. An object records a step of its own in the current undo group
// through its undo filer (KvDbObject::undoFiler); undo and redo hand the record back to the
// object (KvDbObject::applyPartialUndo) with the filer positioned after the record's first
// value, the class tag the writer put there.
//
// Records: assertWriteEnabled(false, true) begins a new record for the object; undoFiler
// appends to the object's record (beginning one when another object wrote last).
// Undo applies a group's records last first; what the objects write while a record is being
// applied (through the filer they are handed, or through undoFiler) becomes the record that
// redo applies, and redo's writes become the next undo's. During apply the object is open for
// undo: opening it again answers Drxl::eWasOpenForUndo with the object, and closing that
// pointer leaves it open.

#include <functional>
#include <variant>
#include <vector>

#include "draxel/db.h"
#include "draxel/ge.h"

// True while undo or redo applies a step (the records are being handed back).
DRAXEL_API bool isCurrentlyUndoing();

// Every command run is one undo step, whether it changed anything or not. A command whose
// refusals, cancels and failures leave the drawing as it was can ask for its step to be left
// out when nothing has been recorded in it by the time it ends (the redo steps then stay
// too). For the command running in the current document; nothing outside a command.
DRAXEL_API void kvedOmitEmptyUndoStep();

class DRAXEL_API KvDbVrgFiler {
public:
    Drxl::ErrorStatus filerStatus() const { return m_status; }
    void resetFilerStatus() { m_status = Drxl::eOk; }

    // Writes go into the record being written; without one they fail (eNotApplicable).
    Drxl::ErrorStatus writeAddress(const void* value);
    Drxl::ErrorStatus writeUInt8(uint8_t value);
    Drxl::ErrorStatus writeInt16(int16_t value);
    Drxl::ErrorStatus writeInt32(int32_t value);
    Drxl::ErrorStatus writeInt64(int64_t value);
    Drxl::ErrorStatus writeDouble(double value);
    Drxl::ErrorStatus writeBool(bool value);
    Drxl::ErrorStatus writeString(const KvString& value);
    Drxl::ErrorStatus writeObjectId(const KvDbObjectId& value);
    Drxl::ErrorStatus writePoint3d(const KvGePoint3d& value);

    // Reads take the record's values in the order written. Reading past the end answers
    // eInvalidIndex, a value of another type eInvalidInput; either leaves the output and the
    // position as they were.
    Drxl::ErrorStatus readAddress(void** value);
    Drxl::ErrorStatus readUInt8(uint8_t* value);
    Drxl::ErrorStatus readInt16(int16_t* value);
    Drxl::ErrorStatus readInt32(int32_t* value);
    Drxl::ErrorStatus readInt64(int64_t* value);
    Drxl::ErrorStatus readDouble(double* value);
    Drxl::ErrorStatus readBool(bool* value);
    Drxl::ErrorStatus readString(KvString* value);
    Drxl::ErrorStatus readObjectId(KvDbObjectId* value);
    Drxl::ErrorStatus readPoint3d(KvGePoint3d* value);

    // Host internals.
    using Value = std::variant<const void*, uint8_t, int16_t, int32_t, int64_t, double, bool, KvString, KvDbObjectId,
                               KvGePoint3d>;
    struct Record {
        KvDbObjectId object;
        std::vector<Value> values;
        // A change of the host's own: run by undo or redo, it puts the old value back, and
        // so records the change that takes that back in turn.
        std::function<void()> revert;
    };
    void setWriteRecord(Record* record) { m_write = record; }
    void setReadRecord(const Record* record, size_t position) {
        m_read = record;
        m_position = position;
    }

private:
    template <class T>
    Drxl::ErrorStatus put(T value);
    template <class T>
    Drxl::ErrorStatus take(T* value);

    Record* m_write = nullptr;
    const Record* m_read = nullptr;
    size_t m_position = 0;
    Drxl::ErrorStatus m_status = Drxl::eOk;
};
