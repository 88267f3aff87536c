// What a drawing keeps besides its objects: its tables and current layer and text style, the
// angle settings, and the system variables that show them.

#include <cmath>

#include "draxel/symbol_tables.h"
#include "drawing_settings.h"
#include "runtime_state.h"
#include "per_database.h"

using namespace draxel_host;

namespace {

// Keeps, beside each database, the ids of its layer and text-style tables, the current record of
// each and the angle settings, and shows them both as KvDbDatabase accessors and as system
// variables. createDrawingTables makes a database's entry; the accessors and setters look it up
// without making one. A setter stores its value and then marks the change in the DBMOD value. The
// bound variables go through readDrawingVariable and writeDrawingVariable to whichever database is
// the working one at the moment of the call.
struct DrawingSettings {
    KvDbObjectId layerTable, textStyleTable;
    KvDbObjectId clayer, textstyle;
    double angbase = 0;
    bool angdir = false;
};

PerDatabase<DrawingSettings>& settingsTable() {
    static PerDatabase<DrawingSettings> table;
    return table;
}

// A database that is saying goodbye has no settings left; it reads as a drawing without
// tables rather than being given new ones.
DrawingSettings& settings(const KvDbDatabase* db) {
    // Shared by all databases without an entry and reset on each miss, so what a setter wrote into
    // it for one of them is not read back later.
    static DrawingSettings gone;
    DrawingSettings* s = settingsTable().find(db);
    if (s) return *s;
    gone = DrawingSettings();
    return gone;
}

constexpr int kDbmodVariables = 0x4;

template <class Table, class Record>
void addTable(KvDbDatabase& db, const KvString& firstName, KvDbObjectId& tableId, KvDbObjectId& recordId) {
    auto* table = new Table();
    // The table goes into the database first: KvDbSymbolTable::add answers eNoDatabase while the
    // table has none.
    db.addKvDbObject(tableId, table);
    auto* record = new Record();
    // Named before it is added: add refuses an empty name, and setName refuses a record that
    // already has an id.
    record->setName(firstName);
    table->add(recordId, record);
    record->close();
    table->close();
}

// A record of the database's own table of that kind.
template <class Record>
bool isRecordOf(const KvDbDatabase* db, KvDbObjectId id, KvDbObjectId table) {
    // A handle has meaning only within its own database, so the id's database is compared before
    // the handle is looked up.
    if (id.database() != db || id.isErased()) return false;
    auto* record = dynamic_cast<Record*>(db->objectOf(id.handle()));
    // KvDbSymbolTable::add makes the table the owner of what it takes in, so this turns away a
    // record of the right class that belongs elsewhere.
    return record && record->ownerId() == table;
}

}  // namespace

void draxel_host::createDrawingTables(KvDbDatabase& db) {
    // get, not find: this call creates the entry. The entry is held by pointer in the map, so the
    // reference stays good while addTable writes the ids through it.
    DrawingSettings& s = settingsTable().get(&db);
    addTable<KvDbLayerTable, KvDbLayerTableRecord>(db, L"0", s.layerTable, s.clayer);
    addTable<KvDbTextStyleTable, KvDbTextStyleTableRecord>(db, L"Standard", s.textStyleTable, s.textstyle);
}

KvDbObjectId KvDbDatabase::layerTableId() const { return settings(this).layerTable; }
KvDbObjectId KvDbDatabase::textStyleTableId() const { return settings(this).textStyleTable; }
KvDbObjectId KvDbDatabase::clayer() const { return settings(this).clayer; }
KvDbObjectId KvDbDatabase::textstyle() const { return settings(this).textstyle; }

Drxl::ErrorStatus KvDbDatabase::setClayer(KvDbObjectId layer) {
    DrawingSettings& s = settings(this);
    if (!isRecordOf<KvDbLayerTableRecord>(this, layer, s.layerTable)) return Drxl::eInvalidInput;
    s.clayer = layer;
    // Or-ing keeps the bits already set: a value of 1 becomes 5, and a second change leaves it at
    // 5.
    setDbmodValue(dbmodValue() | kDbmodVariables);
    return Drxl::eOk;
}

Drxl::ErrorStatus KvDbDatabase::setTextstyle(KvDbObjectId style) {
    DrawingSettings& s = settings(this);
    if (!isRecordOf<KvDbTextStyleTableRecord>(this, style, s.textStyleTable)) return Drxl::eInvalidInput;
    s.textstyle = style;
    setDbmodValue(dbmodValue() | kDbmodVariables);
    return Drxl::eOk;
}

double KvDbDatabase::angbase() const { return settings(this).angbase; }
bool KvDbDatabase::angdir() const { return settings(this).angdir; }

Drxl::ErrorStatus KvDbDatabase::setAngbase(double radians) {
    // Refuses NaN and infinities; a finite angle is stored as given, without being reduced to one
    // turn.
    if (!std::isfinite(radians)) return Drxl::eInvalidInput;
    settings(this).angbase = radians;
    setDbmodValue(dbmodValue() | kDbmodVariables);
    return Drxl::eOk;
}

Drxl::ErrorStatus KvDbDatabase::setAngdir(bool clockwise) {
    settings(this).angdir = clockwise;
    setDbmodValue(dbmodValue() | kDbmodVariables);
    return Drxl::eOk;
}

// Takes the first column of the UCS-to-world matrix, which is where the UCS X axis points in the
// world, and scales it to length 1: a column (0, 2, 0) gives (0, 1, 0). The const_cast is needed
// because looking up the UCS may create its entry.
KvGeVector3d KvDbDatabase::ucsxdir() const {
    const KvGeMatrix3d m = ucsToWorldOf(const_cast<KvDbDatabase*>(this));
    return KvGeVector3d(m.m[0][0], m.m[1][0], m.m[2][0]).normal();
}

KvGeVector3d KvDbDatabase::ucsydir() const {
    const KvGeMatrix3d m = ucsToWorldOf(const_cast<KvDbDatabase*>(this));
    return KvGeVector3d(m.m[0][1], m.m[1][1], m.m[2][1]).normal();
}

int kvdbGetDbmod(KvDbDatabase* db) { return db ? db->dbmodValue() : 0; }
void kvdbSetDbmod(KvDbDatabase* db, int value) {
    if (db) db->setDbmodValue(value);
}

bool draxel_host::readDrawingVariable(const KvString& name, KvResBuf& value) {
    const KvDbDatabase* db = kvdbWorkingDatabase();
    if (!db) return false;
    const KvString key = lower(name);
    if (key == L"angbase") {
        value = KvResBuf::ofReal(db->angbase());
    } else if (key == L"angdir") {
        value = KvResBuf::ofShort(db->angdir() ? 1 : 0);
    } else if (key == L"dbmod") {
        value = KvResBuf::ofShort(static_cast<int16_t>(db->dbmodValue()));
    } else {
        // value is untouched whenever the answer is false, which lets the bound getter below keep
        // its fallback.
        return false;
    }
    return true;
}

std::optional<int> draxel_host::writeDrawingVariable(const KvString& name, const KvResBuf& value) {
    KvDbDatabase* db = kvdbWorkingDatabase();
    if (!db) return std::nullopt;
    const KvString key = lower(name);
    if (key == L"angbase") {
        // No conversion between types: a short 0 is an error here, not the angle 0.0.
        if (value.restype != RTREAL) return RTERROR;
        return db->setAngbase(value.rreal) == Drxl::eOk ? RTNORM : RTERROR;
    }
    if (key == L"angdir") {
        if (value.restype != RTSHORT || (value.rint != 0 && value.rint != 1)) return RTERROR;
        db->setAngdir(value.rint == 1);
        return RTNORM;
    }
    // DBMOD ends here too: it can be read through readDrawingVariable but is not written on this
    // path.
    return std::nullopt;
}

// ANGBASE, ANGDIR and DBMOD belong to the working drawing: their variables read and write it.
void draxelBindDrawingVariables() {
    KvRxVariablesDictionary* dict = KvRxVariablesDictionary::get();
    for (const wchar_t* name : {L"ANGBASE", L"ANGDIR", L"DBMOD"}) {
        KvRxVariable* v = dict->getVariable(name);
        // The dictionary has to be filled before this runs; a name it lacks is passed over and
        // stays unbound.
        if (!v) continue;
        const KvString key = name;
        // Read before bind, so for a variable not yet bound this is its stored default. The getter
        // answers it when there is no working drawing.
        const KvResBuf fallback = v->value();
        v->bind({[key, fallback] {
                     KvResBuf out = fallback;
                     draxel_host::readDrawingVariable(key, out);
                     return out;
                 },
                 [key](const KvResBuf& value) {
                     std::optional<int> written = draxel_host::writeDrawingVariable(key, value);
                     // No value counts as accepted, so setValue fails here only on RTERROR, such
                     // as an ANGDIR of 2.
                     return !written || *written == RTNORM;
                 }});
    }
}
