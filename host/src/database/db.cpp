// Database objects, open modes, erase and un-erase, blocks and dictionaries.

#include <algorithm>

#include "draxel/db.h"
#include "documents_internal.h"
#include "drawing_settings.h"
#include "runtime_state.h"
#include "reactor_list.h"
#include "undo_internal.h"

using namespace draxel_host;

const KvDbObjectId KvDbObjectId::kNull;

struct KvDbDatabase::Impl {
    ReactorList<KvDbDatabaseReactor*> reactors;
};

bool KvDbObjectId::isValid() const { return m_db && m_db->objectOf(m_handle) != nullptr; }

KvRxClass* KvDbObjectId::objectClass() const {
    KvDbObject* obj = m_db ? m_db->objectOf(m_handle) : nullptr;
    return obj ? obj->isA() : nullptr;
}

bool KvDbObjectId::isErased() const {
    KvDbObject* obj = m_db ? m_db->objectOf(m_handle) : nullptr;
    return obj && obj->isErased();
}

DRAXEL_DEFINE_CLASS(KvDbObject, KvRxObject)
DRAXEL_DEFINE_CLASS(KvDbEntity, KvDbObject)
DRAXEL_DEFINE_CLASS(KvDbBlockTableRecord, KvDbObject)
DRAXEL_DEFINE_CLASS(KvDbDictionary, KvDbObject)

uint32_t KvDbEntity::setAttributes(KvGiDrawableTraits*) { return 0; }
bool KvDbEntity::worldDraw(KvGiWorldDraw*) { return true; }
void KvDbEntity::viewportDraw(KvGiViewportDraw*) {}

KvDbObject::KvDbObject() = default;
KvDbObject::~KvDbObject() = default;

Drxl::ErrorStatus KvDbObject::erase(bool erasing) {
    if (!m_writeOpen) return Drxl::eWasNotOpenForWrite;
    if (m_erased == erasing) return erasing ? Drxl::eWasErased : Drxl::eOk;
    m_erased = erasing;
    if (KvDbDatabase* db = database()) {
        db->markModified();
        recordHostChange(db, [db, id = m_id, erasing] { setObjectErased(db, id, !erasing); });
        for (auto* r : db->impl().reactors.snapshot()) r->objectErased(db, this, erasing);
    }
    return Drxl::eOk;
}

Drxl::ErrorStatus KvDbObject::close() {
    // Undo closes it when the record has been applied.
    if (isOpenForUndo(this)) return Drxl::eOk;
    if (m_writeOpen) {
        m_writeOpen = false;
        m_neverClosed = false;
        subClose();
        if (KvDbDatabase* db = database()) {
            for (auto* r : db->impl().reactors.snapshot()) r->objectModified(db, this);
        }
        return Drxl::eOk;
    }
    if (m_readers > 0) {
        --m_readers;
        return Drxl::eOk;
    }
    // A new object that was never added is simply not open.
    return Drxl::eOk;
}

Drxl::ErrorStatus KvDbObject::upgradeOpen() {
    if (m_writeOpen) return Drxl::eWasOpenForWrite;
    if (m_readers != 1) return m_readers == 0 ? Drxl::eNotOpenForRead : Drxl::eWasOpenForRead;
    m_readers = 0;
    m_writeOpen = true;
    return Drxl::eOk;
}

Drxl::ErrorStatus KvDbObject::downgradeOpen() {
    if (!m_writeOpen) return Drxl::eWasNotOpenForWrite;
    m_writeOpen = false;
    subClose();
    m_readers = 1;
    return Drxl::eOk;
}

void KvDbObject::assertWriteEnabled(bool autoUndo, bool recordModified) {
    if (!m_writeOpen && !isNewObject()) kvrx_abort(L"Object is not open for write");
    if (!autoUndo && recordModified) startPartialUndoRecord(this);
    if (recordModified && database()) database()->markModified();
}

// Objects of the host record nothing of their own in the partial-undo stream.
Drxl::ErrorStatus KvDbObject::applyPartialUndo(KvDbVrgFiler*, KvRxClass* cls) {
    record(L"applyPartialUndo " + (cls ? cls->name() : KvString(L"(no class)")) + L" not handled");
    return Drxl::eNotApplicable;
}

Drxl::ErrorStatus KvDbObject::createExtensionDictionary() {
    if (!m_extDict.isNull()) return Drxl::eAlreadyInDb;
    KvDbDatabase* db = database();
    if (!db) return Drxl::eNoDatabase;
    if (!m_writeOpen) return Drxl::eWasNotOpenForWrite;
    auto* dict = new KvDbDictionary();
    KvDbObjectId id;
    Drxl::ErrorStatus es = db->addKvDbObject(id, dict);
    if (es != Drxl::eOk) {
        delete dict;
        return es;
    }
    dict->setOwnerId(m_id);
    dict->close();
    m_extDict = id;
    return Drxl::eOk;
}

Drxl::ErrorStatus kvdbOpenObject(KvDbObject*& obj, KvDbObjectId id, KvDb::OpenMode mode, bool openErased) {
    obj = nullptr;
    if (id.isNull()) return Drxl::eNullObjectId;
    KvDbDatabase* db = id.database();
    KvDbObject* o = db ? db->objectOf(id.handle()) : nullptr;
    if (!o) return Drxl::eInvalidInput;
    if (o->m_erased && !openErased) return Drxl::eWasErased;
    if (isOpenForUndo(o)) {
        obj = o;
        return Drxl::eWasOpenForUndo;
    }
    if (mode == KvDb::kForWrite) {
        if (o->m_writeOpen) return Drxl::eWasOpenForWrite;
        if (o->m_readers > 0) return Drxl::eWasOpenForRead;
        o->m_writeOpen = true;
    } else {
        if (o->m_writeOpen) return Drxl::eWasOpenForWrite;
        ++o->m_readers;
    }
    obj = o;
    return Drxl::eOk;
}

Drxl::ErrorStatus KvDbBlockTableRecord::appendKvDbEntity(KvDbObjectId& id, KvDbEntity* entity) {
    KvDbDatabase* db = database();
    if (!db) return Drxl::eNoDatabase;
    if (!isWriteEnabled()) return Drxl::eWasNotOpenForWrite;
    // An entity is always on a layer: the current one unless it was given one.
    if (entity && entity->layerId().isNull()) entity->setLayer(db->clayer());
    Drxl::ErrorStatus es = db->addKvDbObject(id, entity);
    if (es != Drxl::eOk) return es;
    entity->setOwnerId(objectId());
    m_entities.push_back(id);
    return Drxl::eOk;
}

Drxl::ErrorStatus KvDbDictionary::getAt(const KvString& key, KvDbObjectId& id) const {
    auto it = m_entries.find(key);
    if (it == m_entries.end() || it->second.isErased()) return Drxl::eKeyNotFound;
    id = it->second;
    return Drxl::eOk;
}

Drxl::ErrorStatus KvDbDictionary::setAt(const KvString& key, KvDbObject* obj, KvDbObjectId& id) {
    if (!isWriteEnabled()) return Drxl::eWasNotOpenForWrite;
    if (!obj) return Drxl::eInvalidInput;
    if (obj->objectId().isNull()) {
        Drxl::ErrorStatus es = database()->addKvDbObject(id, obj);
        if (es != Drxl::eOk) return es;
    } else {
        id = obj->objectId();
    }
    obj->setOwnerId(objectId());
    m_entries[key] = id;
    return Drxl::eOk;
}

bool KvDbDictionary::has(const KvString& key) const { return m_entries.count(key) != 0; }

Drxl::ErrorStatus KvDbDictionary::remove(const KvString& key) {
    if (!isWriteEnabled()) return Drxl::eWasNotOpenForWrite;
    return m_entries.erase(key) ? Drxl::eOk : Drxl::eKeyNotFound;
}

KvDbDatabase::KvDbDatabase() : m_impl(std::make_unique<Impl>()) {
    auto add = [this](KvDbObject* obj) {
        KvDbObjectId id;
        addKvDbObject(id, obj);
        obj->close();
        return id;
    };
    m_modelSpace = add(new KvDbBlockTableRecord(L"*Model_Space"));
    m_paperSpace = add(new KvDbBlockTableRecord(L"*Paper_Space"));
    m_nod = add(new KvDbDictionary());
    createDrawingTables(*this);
    m_dbmod = 0;
}

KvDbDatabase::~KvDbDatabase() {
    for (auto* r : m_impl->reactors.snapshot()) r->goodbye(this);
}

Drxl::ErrorStatus KvDbDatabase::addKvDbObject(KvDbObjectId& id, KvDbObject* obj) {
    if (!obj) return Drxl::eInvalidInput;
    if (!obj->m_id.isNull()) return Drxl::eAlreadyInDb;
    uint64_t handle = m_nextHandle++;
    obj->m_id = KvDbObjectId(this, handle);
    obj->m_writeOpen = true;
    obj->m_neverClosed = true;
    m_objects[handle].reset(obj);
    id = obj->m_id;
    markModified();
    for (auto* r : m_impl->reactors.snapshot()) r->objectAppended(this, obj);
    return Drxl::eOk;
}

KvDbObject* KvDbDatabase::objectOf(uint64_t handle) const {
    auto it = m_objects.find(handle);
    return it == m_objects.end() ? nullptr : it->second.get();
}

Drxl::ErrorStatus KvDbDatabase::setTimeZone(int code) {
    double hours;
    KvString desc;
    if (getTimeZoneInfo(code, hours, desc) != Drxl::eOk) return Drxl::eInvalidInput;
    if (m_timeZone != code) recordHostChange(this, [this, old = m_timeZone] { setTimeZone(old); });
    m_timeZone = code;
    markModified();
    return Drxl::eOk;
}

void KvDbDatabase::addReactor(KvDbDatabaseReactor* reactor) { m_impl->reactors.add(reactor); }

void KvDbDatabase::removeReactor(KvDbDatabaseReactor* reactor) { m_impl->reactors.remove(reactor); }

KvDbDatabase* kvdbWorkingDatabase() {
    KvApDocument* doc = openDocuments().current;
    return doc ? doc->database() : nullptr;
}
