#pragma once
// A drawing's layers and text styles: records of its layer table and its text-style table.
// Every drawing has the layer "0" and the text style "Standard", current until changed
// (KvDbDatabase::clayer, KvDbDatabase::textstyle).

#include <map>

#include "draxel/db.h"

class DRAXEL_API KvDbSymbolTableRecord : public KvDbObject {
public:
    static KvRxClass* desc();
    KvRxClass* isA() const override;
    const KvString& getName() const { return m_name; }
    Drxl::ErrorStatus setName(const KvString& name);

private:
    KvString m_name;
};

class DRAXEL_API KvDbLayerTableRecord : public KvDbSymbolTableRecord {
public:
    static KvRxClass* desc();
    KvRxClass* isA() const override;
    // Entities on a locked layer are seen but not changed by the user.
    bool isLocked() const { return m_locked; }
    Drxl::ErrorStatus setIsLocked(bool locked);

private:
    bool m_locked = false;
};

class DRAXEL_API KvDbTextStyleTableRecord : public KvDbSymbolTableRecord {
public:
    static KvRxClass* desc();
    KvRxClass* isA() const override;
    const KvString& fileName() const { return m_font; }
    Drxl::ErrorStatus setFileName(const KvString& font);

private:
    KvString m_font = L"DejaVuSans.ttf";
};

// Records by name (names compare without regard to case, as the user types them).
class DRAXEL_API KvDbSymbolTable : public KvDbObject {
public:
    static KvRxClass* desc();
    KvRxClass* isA() const override;
    Drxl::ErrorStatus getAt(const KvString& name, KvDbObjectId& id) const;
    bool has(const KvString& name) const;
    // Adds a new record (named, of the table's kind) to the table and the database; the record
    // stays open for write. eDuplicateKey for a name the table holds.
    Drxl::ErrorStatus add(KvDbObjectId& id, KvDbSymbolTableRecord* record);
    KvArray<KvDbObjectId> recordIds() const;

protected:
    virtual bool holds(const KvDbSymbolTableRecord* record) const = 0;

private:
    std::map<KvString, KvDbObjectId> m_records;  // by lower-case name
};

class DRAXEL_API KvDbLayerTable : public KvDbSymbolTable {
public:
    static KvRxClass* desc();
    KvRxClass* isA() const override;

protected:
    bool holds(const KvDbSymbolTableRecord* record) const override;
};

class DRAXEL_API KvDbTextStyleTable : public KvDbSymbolTable {
public:
    static KvRxClass* desc();
    KvRxClass* isA() const override;

protected:
    bool holds(const KvDbSymbolTableRecord* record) const override;
};
