#pragma once
// The drawing database in small: object ids, objects with open modes, erase and un-erase,
// the model-space block and the drawing-wide values the module reads and writes.

#include <map>
#include <memory>

#include "draxel/ge.h"
#include "draxel/kv_core.h"
#include "draxel/rx.h"

class KvDbDatabase;
class KvDbObject;

class DRAXEL_API KvDbObjectId {
public:
    KvDbObjectId() = default;
    KvDbObjectId(KvDbDatabase* db, uint64_t handle) : m_db(db), m_handle(handle) {}
    static const KvDbObjectId kNull;
    bool isNull() const { return m_handle == 0; }
    bool isValid() const;
    bool isErased() const;
    // The class of the object, without opening it; null when there is none.
    KvRxClass* objectClass() const;
    KvDbDatabase* database() const { return m_db; }
    uint64_t handle() const { return m_handle; }
    auto operator<=>(const KvDbObjectId&) const = default;

private:
    KvDbDatabase* m_db = nullptr;
    uint64_t m_handle = 0;
};

namespace KvDb {
enum OpenMode : int { kNotOpen = -1, kForRead = 0, kForWrite = 1, kForNotify = 2 };
}

class KvDbVrgFiler;

class DRAXEL_API KvDbObject : public KvRxObject {
public:
    static KvRxClass* desc();
    KvRxClass* isA() const override;

    KvDbObject();
    ~KvDbObject() override;

    KvDbObjectId objectId() const { return m_id; }
    KvDbObjectId ownerId() const { return m_owner; }
    void setOwnerId(KvDbObjectId owner) { m_owner = owner; }
    KvDbDatabase* database() const { return m_id.database(); }

    bool isErased() const { return m_erased; }
    bool isReadEnabled() const { return m_readers > 0 || m_writeOpen; }
    bool isWriteEnabled() const { return m_writeOpen; }
    // Not in a database yet, or added and not closed since.
    bool isNewObject() const { return m_id.isNull() || m_neverClosed; }

    // Erases (true) or un-erases (false) an object open for write.
    Drxl::ErrorStatus erase(bool erasing = true);
    Drxl::ErrorStatus close();
    Drxl::ErrorStatus upgradeOpen();
    Drxl::ErrorStatus downgradeOpen();

    // Write access check of an object's setters; with autoUndo false no copy for undo is made,
    // and with recordModified too the object begins a new partial-undo record (see undo.h).
    void assertWriteEnabled(bool autoUndo = true, bool recordModified = true);
    void assertReadEnabled() const {}

    // The partial-undo stream of the current undo group, or null when no undo is recorded.
    KvDbVrgFiler* undoFiler();
    // Called back by undo and redo with a record this object wrote into its undo filer.
    virtual Drxl::ErrorStatus applyPartialUndo(KvDbVrgFiler* filer, KvRxClass* cls);

    // The extension dictionary, null when there is none.
    KvDbObjectId extensionDictionary() const { return m_extDict; }
    Drxl::ErrorStatus createExtensionDictionary();

    // Notified when the object is closed after a change (used by the host's redraws).
    virtual void subClose() {}

private:
    friend class KvDbDatabase;
    friend Drxl::ErrorStatus kvdbOpenObject(KvDbObject*&, KvDbObjectId, KvDb::OpenMode, bool);
    KvDbObjectId m_id;
    KvDbObjectId m_owner;
    KvDbObjectId m_extDict;
    bool m_erased = false;
    int m_readers = 0;
    bool m_writeOpen = false;
    bool m_neverClosed = false;
};

// Opens the object of an id. Several readers may hold an object; a writer holds it alone.
// Erased objects open only when openErased is true. An object that undo is handing a record
// to is answered with eWasOpenForUndo: usable for write, and closing it leaves it open.
DRAXEL_API Drxl::ErrorStatus kvdbOpenObject(KvDbObject*& obj, KvDbObjectId id, KvDb::OpenMode mode,
                                            bool openErased = false);

template <class T>
Drxl::ErrorStatus kvdbOpenObject(T*& obj, KvDbObjectId id, KvDb::OpenMode mode, bool openErased = false) {
    KvDbObject* base = nullptr;
    obj = nullptr;
    Drxl::ErrorStatus es = kvdbOpenObject(base, id, mode, openErased);
    if (es != Drxl::eOk && es != Drxl::eWasOpenForUndo) return es;
    obj = dynamic_cast<T*>(base);
    if (!obj) {
        base->close();
        return Drxl::eNotApplicable;
    }
    return es;
}

// Opens an object for the life of the pointer and closes it on destruction.
template <class T>
class KvDbObjectPointer {
public:
    KvDbObjectPointer() = default;
    KvDbObjectPointer(KvDbObjectId id, KvDb::OpenMode mode, bool openErased = false) { open(id, mode, openErased); }
    ~KvDbObjectPointer() { close(); }
    KvDbObjectPointer(const KvDbObjectPointer&) = delete;
    KvDbObjectPointer& operator=(const KvDbObjectPointer&) = delete;
    KvDbObjectPointer(KvDbObjectPointer&& o) noexcept : m_obj(o.m_obj), m_status(o.m_status) { o.m_obj = nullptr; }
    KvDbObjectPointer& operator=(KvDbObjectPointer&& o) noexcept {
        if (this != &o) {
            close();
            m_obj = o.m_obj;
            m_status = o.m_status;
            o.m_obj = nullptr;
        }
        return *this;
    }
    Drxl::ErrorStatus open(KvDbObjectId id, KvDb::OpenMode mode, bool openErased = false) {
        close();
        m_status = kvdbOpenObject(m_obj, id, mode, openErased);
        return m_status;
    }
    void close() {
        if (m_obj) m_obj->close();
        m_obj = nullptr;
        m_status = Drxl::eNullObjectId;
    }
    Drxl::ErrorStatus openStatus() const { return m_status; }
    T* object() const { return m_obj; }
    T* operator->() const { return m_obj; }
    explicit operator bool() const { return m_obj != nullptr; }

private:
    T* m_obj = nullptr;
    Drxl::ErrorStatus m_status = Drxl::eNullObjectId;
};

class KvGiDrawableTraits;
class KvGiWorldDraw;
class KvGiViewportDraw;

class DRAXEL_API KvDbEntity : public KvDbObject {
public:
    static KvRxClass* desc();
    KvRxClass* isA() const override;
    KvDbObjectId blockId() const { return ownerId(); }
    KvDbObjectId layerId() const { return m_layer; }
    void setLayer(KvDbObjectId layer) { m_layer = layer; }

    // Drawing, as for a drawable (draxel/gi_draw.h): the renderer sets the traits, asks for the
    // world draw and, when that answers false, for a draw per viewport. By default an entity
    // draws nothing.
    virtual uint32_t setAttributes(KvGiDrawableTraits* traits);
    virtual bool worldDraw(KvGiWorldDraw* wd);
    virtual void viewportDraw(KvGiViewportDraw* vd);

private:
    KvDbObjectId m_layer;
};

// A block of entities; model space is one.
class DRAXEL_API KvDbBlockTableRecord : public KvDbObject {
public:
    static KvRxClass* desc();
    KvRxClass* isA() const override;
    explicit KvDbBlockTableRecord(const KvString& name = L"") : m_name(name) {}
    const KvString& name() const { return m_name; }
    // Adds an entity to the block and the database; the entity stays open for write.
    Drxl::ErrorStatus appendKvDbEntity(KvDbObjectId& id, KvDbEntity* entity);
    const KvArray<KvDbObjectId>& entityIds() const { return m_entities; }
    KvDbObjectId layoutId() const { return m_layout; }
    void setLayoutId(KvDbObjectId id) { m_layout = id; }

private:
    KvString m_name;
    KvArray<KvDbObjectId> m_entities;
    KvDbObjectId m_layout;
};

// A dictionary of named object ids (extension dictionaries, the named-object dictionary).
class DRAXEL_API KvDbDictionary : public KvDbObject {
public:
    static KvRxClass* desc();
    KvRxClass* isA() const override;
    Drxl::ErrorStatus getAt(const KvString& key, KvDbObjectId& id) const;
    // Adds the object to the database (when it is new) under the dictionary.
    Drxl::ErrorStatus setAt(const KvString& key, KvDbObject* obj, KvDbObjectId& id);
    bool has(const KvString& key) const;
    Drxl::ErrorStatus remove(const KvString& key);
    size_t numEntries() const { return m_entries.size(); }

private:
    std::map<KvString, KvDbObjectId> m_entries;
};

class KvDbDatabaseReactor;

class DRAXEL_API KvDbDatabase : public KvRxObject {
public:
    KvDbDatabase();
    ~KvDbDatabase() override;
    KvDbDatabase(const KvDbDatabase&) = delete;
    KvDbDatabase& operator=(const KvDbDatabase&) = delete;

    // Adds an object without an owner; the object stays open for write and must be closed.
    Drxl::ErrorStatus addKvDbObject(KvDbObjectId& id, KvDbObject* obj);
    Drxl::ErrorStatus addKvDbObject(KvDbObject* obj) {
        KvDbObjectId id;
        return addKvDbObject(id, obj);
    }
    KvDbObject* objectOf(uint64_t handle) const;
    size_t numObjects() const { return m_objects.size(); }
    template <class F>
    void forEachObject(F&& f) const {
        for (auto& [h, obj] : m_objects) f(obj.get());
    }

    KvDbObjectId modelSpaceId() const { return m_modelSpace; }
    KvDbObjectId paperSpaceId() const { return m_paperSpace; }
    KvDbObjectId namedObjectsDictionaryId() const { return m_nod; }

    // The geographic data object of the drawing, null id when there is none.
    KvDbObjectId geoDataObjectId() const { return m_geoData; }
    void setGeoDataObjectId(KvDbObjectId id) { m_geoData = id; }
    // The drawing's coordinate-system id, empty for none.
    KvString geoCoordinateSystemId() const;

    // Drawing values.
    int16_t insunits() const { return m_insunits; }
    void setInsunits(int16_t v) { m_insunits = v; }
    int16_t measurement() const { return m_measurement; }
    void setMeasurement(int16_t v) { m_measurement = v; }
    int16_t lunits() const { return m_lunits; }
    void setLunits(int16_t v) { m_lunits = v; }
    int16_t luprec() const { return m_luprec; }
    void setLuprec(int16_t v) { m_luprec = v; }
    int16_t auprec() const { return m_auprec; }
    void setAuprec(int16_t v) { m_auprec = v; }
    double latitude() const { return m_latitude; }
    Drxl::ErrorStatus setLatitude(double v) { m_latitude = v; return Drxl::eOk; }
    double longitude() const { return m_longitude; }
    Drxl::ErrorStatus setLongitude(double v) { m_longitude = v; return Drxl::eOk; }
    double northDirection() const { return m_northDirection; }
    Drxl::ErrorStatus setNorthDirection(double v) { m_northDirection = v; return Drxl::eOk; }
    int timeZone() const { return m_timeZone; }
    Drxl::ErrorStatus setTimeZone(int code);
    // Offset in hours and description of a time-zone code of the host's table.
    static Drxl::ErrorStatus getTimeZoneInfo(int code, double& hours, KvString& description);
    bool dbmod() const { return m_dbmod != 0; }
    int dbmodValue() const { return m_dbmod; }
    void setDbmodValue(int v) { m_dbmod = v; }

    void addReactor(KvDbDatabaseReactor* reactor);
    void removeReactor(KvDbDatabaseReactor* reactor);

    // Layers and text styles (draxel/symbol_tables.h) and the current ones, given to new
    // entities that have none.
    KvDbObjectId layerTableId() const;
    KvDbObjectId textStyleTableId() const;
    KvDbObjectId clayer() const;
    Drxl::ErrorStatus setClayer(KvDbObjectId layer);
    KvDbObjectId textstyle() const;
    Drxl::ErrorStatus setTextstyle(KvDbObjectId style);
    // "ANGBASE" (radians) and "ANGDIR" (true: clockwise): the direction typed angles are
    // measured from, and which way. Setting them marks the drawing's variables modified.
    double angbase() const;
    Drxl::ErrorStatus setAngbase(double radians);
    bool angdir() const;
    Drxl::ErrorStatus setAngdir(bool clockwise);
    // The X and Y directions of the drawing's current UCS, in world coordinates.
    KvGeVector3d ucsxdir() const;
    KvGeVector3d ucsydir() const;

    // Host internals.
    struct Impl;
    Impl& impl() const { return *m_impl; }
    void markModified() { m_dbmod |= 1; }

private:
    friend class KvDbObject;
    friend Drxl::ErrorStatus kvdbOpenObject(KvDbObject*&, KvDbObjectId, KvDb::OpenMode, bool);
    std::map<uint64_t, std::unique_ptr<KvDbObject>> m_objects;
    uint64_t m_nextHandle = 1;
    KvDbObjectId m_modelSpace, m_paperSpace, m_nod, m_geoData;
    int16_t m_insunits = 6, m_measurement = 1, m_lunits = 2, m_luprec = 4, m_auprec = 0;
    double m_latitude = 51.4779, m_longitude = 0.0, m_northDirection = 0;
    int m_timeZone = 0;
    int m_dbmod = 0;
    std::unique_ptr<Impl> m_impl;
};

class DRAXEL_API KvDbDatabaseReactor : public KvRxObject {
public:
    virtual void objectAppended(const KvDbDatabase*, const KvDbObject*) {}
    virtual void objectModified(const KvDbDatabase*, const KvDbObject*) {}
    virtual void objectErased(const KvDbDatabase*, const KvDbObject*, bool erased) {}
    virtual void goodbye(const KvDbDatabase*) {}
};

// The host's working database (that of the current document), or null.
DRAXEL_API KvDbDatabase* kvdbWorkingDatabase();
// "DBMOD" of a drawing (its bits: 1 objects, 4 variables modified); 0 without one.
DRAXEL_API int kvdbGetDbmod(KvDbDatabase* db);
DRAXEL_API void kvdbSetDbmod(KvDbDatabase* db, int value);
