// The partial-undo stream: undo groups per database, the filer, undo and redo of a group.

#include "draxel/undo.h"

#include <deque>
#include <optional>

#include "draxel/documents.h"
#include "runtime_state.h"
#include "per_database.h"
#include "platform/letter_case.h"
#include "undo_internal.h"

using namespace draxel_host;

// ---------------------------------------------------------------- filer

template <class T>
Drxl::ErrorStatus KvDbVrgFiler::put(T value) {
    // There is a record to write into only after startPartialUndoRecord or undoFiler has set one;
    // without it the failure also stays in the filer's status.
    if (!m_write) return m_status = Drxl::eNotApplicable;
    // Names the stored type outright, so that take finds exactly the type that was written.
    m_write->values.emplace_back(std::in_place_type<T>, std::move(value));
    return Drxl::eOk;
}

template <class T>
Drxl::ErrorStatus KvDbVrgFiler::take(T* value) {
    if (!m_read || m_position >= m_read->values.size()) return m_status = Drxl::eInvalidIndex;
    const Value& v = m_read->values[m_position];
    // Values must be read in the order and with the types they were written: an int16 is not read
    // as an int32. A failed read does not move the position, so the same value can still be read
    // with the right type.
    if (!std::holds_alternative<T>(v)) return m_status = Drxl::eInvalidInput;
    // A null pointer skips the value but still checks its type.
    if (value) *value = std::get<T>(v);
    ++m_position;
    return Drxl::eOk;
}

Drxl::ErrorStatus KvDbVrgFiler::writeAddress(const void* v) { return put<const void*>(v); }
Drxl::ErrorStatus KvDbVrgFiler::writeUInt8(uint8_t v) { return put(v); }
Drxl::ErrorStatus KvDbVrgFiler::writeInt16(int16_t v) { return put(v); }
Drxl::ErrorStatus KvDbVrgFiler::writeInt32(int32_t v) { return put(v); }
Drxl::ErrorStatus KvDbVrgFiler::writeInt64(int64_t v) { return put(v); }
Drxl::ErrorStatus KvDbVrgFiler::writeDouble(double v) { return put(v); }
Drxl::ErrorStatus KvDbVrgFiler::writeBool(bool v) { return put(v); }
Drxl::ErrorStatus KvDbVrgFiler::writeString(const KvString& v) { return put(v); }
Drxl::ErrorStatus KvDbVrgFiler::writeObjectId(const KvDbObjectId& v) { return put(v); }
Drxl::ErrorStatus KvDbVrgFiler::writePoint3d(const KvGePoint3d& v) { return put(v); }

Drxl::ErrorStatus KvDbVrgFiler::readAddress(void** v) {
    // Addresses are stored as const void*, so they are read as that type and the const is taken
    // off afterwards.
    const void* p = nullptr;
    Drxl::ErrorStatus es = take(&p);
    if (es == Drxl::eOk && v) *v = const_cast<void*>(p);
    return es;
}
Drxl::ErrorStatus KvDbVrgFiler::readUInt8(uint8_t* v) { return take(v); }
Drxl::ErrorStatus KvDbVrgFiler::readInt16(int16_t* v) { return take(v); }
Drxl::ErrorStatus KvDbVrgFiler::readInt32(int32_t* v) { return take(v); }
Drxl::ErrorStatus KvDbVrgFiler::readInt64(int64_t* v) { return take(v); }
Drxl::ErrorStatus KvDbVrgFiler::readDouble(double* v) { return take(v); }
Drxl::ErrorStatus KvDbVrgFiler::readBool(bool* v) { return take(v); }
Drxl::ErrorStatus KvDbVrgFiler::readString(KvString* v) { return take(v); }
Drxl::ErrorStatus KvDbVrgFiler::readObjectId(KvDbObjectId* v) { return take(v); }
Drxl::ErrorStatus KvDbVrgFiler::readPoint3d(KvGePoint3d* v) { return take(v); }

// ---------------------------------------------------------------- history

namespace {

struct Group {
    KvString name;
    // A deque: the filer keeps writing into its record while the host's changes are added.
    std::deque<KvDbVrgFiler::Record> records;
    // Left out of the history when it ends with no records (kvedOmitEmptyUndoStep).
    bool omitWhenEmpty = false;
};

// A host change has no values, only its revert function, and must not be dropped as empty.
bool isEmptyRecord(const KvDbVrgFiler::Record& rec) { return rec.values.empty() && !rec.revert; }

// The undo data of one database. A group is open while it is recorded and then moves to undo or
// redo. target points into open or at the step apply is building, so retarget(nullptr) has to come
// before that group is moved or destroyed.
struct History {
    std::vector<Group> undo, redo;
    std::optional<Group> open;  // recorded by the running command
    int depth = 0;
    Group* target = nullptr;  // where records go now: the open group, or the step being applied
    KvDbVrgFiler filer;

    // Lets the filer go on in the group's last record; with no record yet, writing fails until one
    // is started.
    void retarget(Group* g) {
        target = g;
        filer.setWriteRecord(g && !g->records.empty() ? &g->records.back() : nullptr);
    }
};

// Shared by all databases. The two counts, unlike flags, allow for nesting.
struct UndoState {
    bool recording = true;
    int applying = 0;  // undo or redo steps being applied
    int hostChangesUnrecorded = 0;
    const KvDbObject* openForUndo = nullptr;
};

UndoState& undoState() {
    static UndoState s;
    return s;
}

PerDatabase<History>& histories() {
    static PerDatabase<History> h;
    return h;
}

// Compares addresses without following the tag, so even a pointer left by an unloaded module can
// be tested.
bool isRegisteredClass(const void* tag) {
    if (!tag) return false;
    for (auto& [name, obj] : kvrxClassDictionary()->entries())
        if (obj == tag) return true;
    return false;
}

// Applies a step last record first and answers the step that takes it back.
Group apply(History& h, const Group& step) {
    Group inverse{step.name, {}};
    // From here on, what the reverted changes record lands in the inverse.
    h.retarget(&inverse);
    // Later changes were made on top of earlier ones, so they have to be taken back first.
    for (auto r = step.records.rbegin(); r != step.records.rend(); ++r) {
        if (r->revert) {
            // What it changes back records its own inverse into the step being made.
            r->revert();
            continue;
        }
        // The first value must be the address of the class that wrote the record; anything else
        // becomes null and is skipped below.
        const void* tag = r->values.empty() ? nullptr
                          : std::holds_alternative<const void*>(r->values[0]) ? std::get<const void*>(r->values[0])
                                                                              : nullptr;
        // A class that is gone (its module was unloaded) must not be called back.
        if (!isRegisteredClass(tag)) {
            record(L"undo skips a record without a registered class");
            continue;
        }
        KvDbObject* obj = nullptr;
        Drxl::ErrorStatus es = kvdbOpenObject(obj, r->object, KvDb::kForWrite, true);
        if (es != Drxl::eOk) {
            record(L"undo skips a record of an object that cannot be opened (" + std::to_wstring(es) + L")");
            continue;
        }
        // A record for this object is in place before the callback, so what it writes becomes the
        // way back. If it writes nothing, the empty record is removed at the end.
        inverse.records.push_back({r->object, {}, {}});
        h.retarget(&inverse);
        // Reading starts at index 1 because value 0 is the class address already used above.
        h.filer.setReadRecord(&*r, 1);
        h.filer.resetFilerStatus();
        undoState().openForUndo = obj;
        obj->applyPartialUndo(&h.filer, static_cast<KvRxClass*>(const_cast<void*>(tag)));
        undoState().openForUndo = nullptr;
        // The step is destroyed after undoStep is done with it, so the filer must not keep
        // pointing into it.
        h.filer.setReadRecord(nullptr, 0);
        obj->close();
    }
    // The inverse is a local and is about to lose records, so the target and the filer's write
    // record are let go first.
    h.retarget(nullptr);
    std::erase_if(inverse.records, isEmptyRecord);
    return inverse;
}

History* workingHistory() {
    KvDbDatabase* db = kvdbWorkingDatabase();
    return db ? &histories().get(db) : nullptr;
}

}  // namespace

// Resets the switches and counts; the histories of the databases stay.
void draxelResetUndo() { undoState() = UndoState(); }

void draxel_host::beginUndoGroup(KvDbDatabase* db, const KvString& name) {
    if (!db) return;
    History& h = histories().get(db);
    // Nested groups join the outermost: B begun inside A gives one step named A.
    if (h.depth++ > 0) return;
    h.open = Group{name, {}};
    h.retarget(&*h.open);
}

void draxel_host::endUndoGroup(const KvDbDatabase* db) {
    History* h = histories().find(db);
    // An end without a begin is ignored, and an inner end only lowers the depth.
    if (!h || h->depth == 0 || --h->depth > 0) return;
    h->retarget(nullptr);
    std::erase_if(h->open->records, isEmptyRecord);
    // An empty group normally still becomes a step. One marked for omission leaves no trace, so
    // what could be redone is kept as well.
    if (h->open->omitWhenEmpty && h->open->records.empty()) {
        h->open.reset();
        return;
    }
    h->undo.push_back(std::move(*h->open));
    h->open.reset();
    // A new step ends what could be redone.
    h->redo.clear();
}

bool draxel_host::undoStep(KvDbDatabase* db, bool undoing) {
    History* h = histories().find(db);
    // Refused while a group is open or a step is being applied, since both use the one target.
    if (!h || h->depth > 0 || h->target) return false;
    auto& from = undoing ? h->undo : h->redo;
    auto& to = undoing ? h->redo : h->undo;
    if (from.empty()) return false;
    Group step = std::move(from.back());
    from.pop_back();
    ++undoState().applying;
    // The inverse goes onto the opposite list, so redo is the same operation run the other way.
    to.push_back(apply(*h, step));
    --undoState().applying;
    record(KvString(undoing ? L"undo " : L"redo ") + step.name);
    return true;
}

bool isCurrentlyUndoing() { return undoState().applying > 0; }

void kvedOmitEmptyUndoStep() {
    KvApDocument* doc = kvCurDoc();
    History* h = doc ? histories().find(doc->database()) : nullptr;
    // Marks only the group now being recorded; without one the call does nothing.
    if (h && h->open) h->open->omitWhenEmpty = true;
}

void draxel_host::recordHostChange(const KvDbDatabase* db, std::function<void()> revert) {
    if (!db || !revert || !undoState().recording || undoState().hostChangesUnrecorded > 0) return;
    History* h = histories().find(db);
    // No target means no command is recording and no step is being applied, so the change cannot
    // be undone.
    if (!h || !h->target) return;
    // The null object id keeps the order right: it matches no stored object, so the next object
    // data starts a new record after this one.
    h->target->records.push_back({KvDbObjectId(), {}, std::move(revert)});
}

// Counted, so that inner guards can end while an outer one still holds.
draxel_host::HostChangesUnrecorded::HostChangesUnrecorded() { ++undoState().hostChangesUnrecorded; }
draxel_host::HostChangesUnrecorded::~HostChangesUnrecorded() { --undoState().hostChangesUnrecorded; }

bool draxel_host::isOpenForUndo(const KvDbObject* obj) { return obj && undoState().openForUndo == obj; }

KvString draxel_host::undoStepName(const KvDbDatabase* db, bool redoing) {
    History* h = db ? histories().find(db) : nullptr;
    if (!h) return KvString();
    const auto& steps = redoing ? h->redo : h->undo;
    return steps.empty() ? KvString() : steps.back().name;
}

namespace {

History* recordingHistory(const KvDbObject* obj) {
    KvDbDatabase* db = obj->database();
    if (!db || !undoState().recording) return nullptr;
    History* h = histories().find(db);
    return h && h->target ? h : nullptr;
}

}  // namespace

void draxel_host::startPartialUndoRecord(const KvDbObject* obj) {
    History* h = recordingHistory(obj);
    if (!h) return;
    auto& records = h->target->records;
    // Reuses the last record only if it is this object's and still empty. Each start so begins a
    // fresh record, where the class address can be value 0, as apply expects.
    if (records.empty() || records.back().object != obj->objectId() || !records.back().values.empty())
        records.push_back({obj->objectId(), {}, {}});
    h->filer.setWriteRecord(&records.back());
}

// Goes on in the last record if it is this object's, even when it already holds values, and
// otherwise starts a new one. Answers null while nothing is being recorded, so callers must check.
// The filer is shared by the whole database, and its write record moves with the next call.
KvDbVrgFiler* KvDbObject::undoFiler() {
    History* h = recordingHistory(this);
    if (!h) return nullptr;
    auto& records = h->target->records;
    if (records.empty() || records.back().object != objectId()) records.push_back({objectId(), {}, {}});
    h->filer.setWriteRecord(&records.back());
    return &h->filer;
}

size_t draxel_host::undoStepsHeld(bool redoing) {
    History* h = workingHistory();
    return h ? (redoing ? h->redo : h->undo).size() : 0;
}

size_t draxel_host::recordsOfLastUndoStep() {
    History* h = workingHistory();
    return h && !h->undo.empty() ? h->undo.back().records.size() : 0;
}

// While off, groups are still opened and kept as steps, but object data and host changes are not
// recorded into them.
void draxel_host::setUndoRecording(bool on) { undoState().recording = on; }
