// Layers and text styles: the two tables of every drawing and their records.

#include "draxel/symbol_tables.h"

#include "runtime_state.h"

using namespace draxel_host;

// Implements named records and the tables that find them without regard to case. A record is named
// first and then given to KvDbSymbolTable::add, which puts it into the table's database, makes the
// table its owner and files its id under the lower-case name. Erased records stay filed but are
// passed over by lookups. Each concrete table decides through holds which class of record it
// takes.
DRAXEL_DEFINE_CLASS(KvDbSymbolTableRecord, KvDbObject)
DRAXEL_DEFINE_CLASS(KvDbLayerTableRecord, KvDbSymbolTableRecord)
DRAXEL_DEFINE_CLASS(KvDbTextStyleTableRecord, KvDbSymbolTableRecord)
DRAXEL_DEFINE_CLASS(KvDbSymbolTable, KvDbObject)
DRAXEL_DEFINE_CLASS(KvDbLayerTable, KvDbSymbolTable)
DRAXEL_DEFINE_CLASS(KvDbTextStyleTable, KvDbSymbolTable)

Drxl::ErrorStatus KvDbSymbolTableRecord::setName(const KvString& name) {
    // A record in a table keeps its name: the table finds it by that name.
    if (!objectId().isNull()) return Drxl::eNotApplicable;
    if (name.empty()) return Drxl::eInvalidInput;
    m_name = name;
    return Drxl::eOk;
}

Drxl::ErrorStatus KvDbLayerTableRecord::setIsLocked(bool locked) {
    assertWriteEnabled();
    m_locked = locked;
    return Drxl::eOk;
}

Drxl::ErrorStatus KvDbTextStyleTableRecord::setFileName(const KvString& font) {
    assertWriteEnabled();
    m_font = font;
    return Drxl::eOk;
}

Drxl::ErrorStatus KvDbSymbolTable::getAt(const KvString& name, KvDbObjectId& id) const {
    auto it = m_records.find(lower(name));
    // An erased record keeps its place in the map, so one that is un-erased is found again by its
    // name. On failure id is left as it was.
    if (it == m_records.end() || it->second.isErased()) return Drxl::eKeyNotFound;
    id = it->second;
    return Drxl::eOk;
}

bool KvDbSymbolTable::has(const KvString& name) const {
    KvDbObjectId id;
    return getAt(name, id) == Drxl::eOk;
}

Drxl::ErrorStatus KvDbSymbolTable::add(KvDbObjectId& id, KvDbSymbolTableRecord* record) {
    if (!database()) return Drxl::eNoDatabase;
    if (!isWriteEnabled()) return Drxl::eWasNotOpenForWrite;
    if (!record || record->getName().empty() || !holds(record)) return Drxl::eInvalidInput;
    if (!record->objectId().isNull()) return Drxl::eAlreadyInDb;
    // has passes over erased records, so the name of an erased one can be used again; the new id
    // then replaces the old one in the map.
    if (has(record->getName())) return Drxl::eDuplicateKey;
    // The owner and the map are set only once the database has taken the record, so a failure
    // leaves the table unchanged.
    Drxl::ErrorStatus es = database()->addKvDbObject(id, record);
    if (es != Drxl::eOk) return es;
    // setClayer and setTextstyle accept a record only if this owner is the drawing's own table.
    record->setOwnerId(objectId());
    m_records[lower(record->getName())] = id;
    return Drxl::eOk;
}

KvArray<KvDbObjectId> KvDbSymbolTable::recordIds() const {
    KvArray<KvDbObjectId> ids;
    for (auto& [name, id] : m_records)
        if (!id.isErased()) ids.push_back(id);
    return ids;
}

// The cast also accepts classes derived from the layer record and fails for null, which add has
// already refused.
bool KvDbLayerTable::holds(const KvDbSymbolTableRecord* record) const {
    return dynamic_cast<const KvDbLayerTableRecord*>(record) != nullptr;
}

bool KvDbTextStyleTable::holds(const KvDbSymbolTableRecord* record) const {
    return dynamic_cast<const KvDbTextStyleTableRecord*>(record) != nullptr;
}
