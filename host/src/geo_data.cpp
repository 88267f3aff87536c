// The geographic data object, the drawing's coordinate-system id and the time-zone table.

#include <cmath>
#include <cstdio>

#include "draxel/geo_data.h"
#include "host_state.h"

using namespace draxel_host;

// Places a drawing on the earth and converts points between drawing and
// longitude/latitude/altitude. Setters store single fields; frame() gathers them afresh for each
// conversion and the kvGeoFrame functions do the mathematics, so a changed field counts from the
// next call. A database points to one such object: postToDb() sets that pointer, eraseFromDb()
// clears it, and kvdbGetGeoDataObjId() is the lookup behind both the duplicate check and the
// coordinate-system id. The block id must be set before posting, because the database is taken
// from it. The time-zone lookup stands apart and uses only its own table.
KvRxClass* KvDbGeoData::desc() {
    static KvRxClass cls(L"KvDbGeoData", KvDbObject::desc(), 0, 0, 0, nullptr, L"GEODATA", L"");
    return &cls;
}
KvRxClass* KvDbGeoData::isA() const { return desc(); }

KvDbGeoData::KvDbGeoData() = default;

// With x passed first, a vector of (0, 1) gives 0 and (1, 0) gives pi/2.
double KvDbGeoData::northDirection() const {
    // The north vector is the drawing direction of north; its angle is measured clockwise
    // from +Y.
    return std::atan2(m_northVector.x, m_northVector.y);
}

// A negative stored scale means none was given, and the scale then follows from the units.
double KvDbGeoData::horizontalUnitScale() const {
    return m_horizontalScale >= 0 ? m_horizontalScale : kvdbUnitsToMetres(m_horizontalUnits);
}

Drxl::ErrorStatus KvDbGeoData::setHorizontalUnitScale(double scale) {
    assertWriteEnabled();
    // Checked before the store, so a caller can't bring back the negative "not given" mark.
    if (!std::isfinite(scale) || scale < 0) return Drxl::eInvalidInput;
    m_horizontalScale = scale;
    return Drxl::eOk;
}

Drxl::ErrorStatus KvDbGeoData::setHorizontalUnits(int units) {
    assertWriteEnabled();
    m_horizontalUnits = units;
    // Drops an explicit scale so that the new units take effect; a caller wanting both must set
    // the units first and the scale second.
    m_horizontalScale = -1;
    return Drxl::eOk;
}
double KvDbGeoData::verticalUnitScale() const { return kvdbUnitsToMetres(m_verticalUnits); }

// These setters store the value unchecked. Non-finite design or reference points are turned down
// later, when a conversion is asked for.
#define GEO_SETTER(Name, Type, Field) \
    Drxl::ErrorStatus KvDbGeoData::Name(Type v) { \
        assertWriteEnabled();                     \
        Field = v;                                \
        return Drxl::eOk;                         \
    }

GEO_SETTER(setBlockTableRecordId, KvDbObjectId, m_block)
GEO_SETTER(setCoordinateType, int, m_coordinateType)
GEO_SETTER(setVerticalUnits, int, m_verticalUnits)
GEO_SETTER(setDesignPoint, const KvGePoint3d&, m_designPoint)
GEO_SETTER(setReferencePoint, const KvGePoint3d&, m_referencePoint)
GEO_SETTER(setDoSeaLevelCorrection, bool, m_seaLevelCorrection)
GEO_SETTER(setScaleEstimationMethod, int, m_scaleEstimation)
GEO_SETTER(setCoordinateProjectionRadius, double, m_projectionRadius)
GEO_SETTER(setGeoRSSTag, const KvString&, m_geoRSS)

Drxl::ErrorStatus KvDbGeoData::setUpDirection(const KvGeVector3d& v) {
    assertWriteEnabled();
    // A zero vector has no direction to normalise, so the old one stays.
    if (v.length() == 0) return Drxl::eInvalidInput;
    m_upDirection = v.normal();
    return Drxl::eOk;
}

Drxl::ErrorStatus KvDbGeoData::setNorthDirectionVector(const KvGePoint2d& v) {
    assertWriteEnabled();
    double len = std::hypot(v.x, v.y);
    if (len == 0) return Drxl::eInvalidInput;
    // Stored at unit length and flat: (3, 4) becomes (0.6, 0.8, 0).
    m_northVector = KvGeVector3d(v.x / len, v.y / len, 0);
    return Drxl::eOk;
}

Drxl::ErrorStatus KvDbGeoData::setCoordinateSystem(const KvString& definition) {
    assertWriteEnabled();
    if (definition.empty()) {
        // Id and definition are cleared together; frame() then names no system and the conversion
        // works on a local projection around the reference point.
        m_csId.clear();
        m_csDefinition.clear();
        return Drxl::eOk;
    }
    // The system is created only to prove the definition usable and to read its id. Both fields
    // are written after that, so a refused definition leaves the previous system in place.
    KvDbGeoCoordinateSystem* cs = nullptr;
    Drxl::ErrorStatus es = KvDbGeoCoordinateSystem::create(definition, cs);
    if (es != Drxl::eOk || !cs) return Drxl::eInvalidCoordinateSystem;
    KvString id;
    cs->getId(id);
    delete cs;
    m_csId = id;
    m_csDefinition = definition;
    return Drxl::eOk;
}

KvGeoFrame KvDbGeoData::frame() const {
    KvGeoFrame f;
    // The full definition wins; the id serves only when no definition is held.
    f.coordinateSystem = m_csDefinition.empty() ? m_csId : m_csDefinition;
    f.designPoint = m_designPoint;
    f.referencePoint = m_referencePoint;
    f.upDirection = m_upDirection;
    f.northDirection = northDirection();
    f.horizontalUnitScale = horizontalUnitScale();
    // Vertical units of 0 count as unset, and heights then use the horizontal scale.
    f.verticalUnitScale = m_verticalUnits ? verticalUnitScale() : horizontalUnitScale();
    return f;
}

Drxl::ErrorStatus KvDbGeoData::transformFromLonLatAlt(const KvGePoint3d& lonLatAlt, KvGePoint3d& drawing) const {
    return kvGeoFrameFromLonLatAlt(frame(), lonLatAlt, drawing);
}

Drxl::ErrorStatus KvDbGeoData::transformFromLonLatAlt(double lon, double lat, double alt, double& x, double& y,
                                                      double& z) const {
    KvGePoint3d out;
    Drxl::ErrorStatus es = transformFromLonLatAlt(KvGePoint3d(lon, lat, alt), out);
    // x, y and z are written on success only.
    if (es == Drxl::eOk) {
        x = out.x;
        y = out.y;
        z = out.z;
    }
    return es;
}

Drxl::ErrorStatus KvDbGeoData::transformToLonLatAlt(const KvGePoint3d& drawing, KvGePoint3d& lonLatAlt) const {
    return kvGeoFrameToLonLatAlt(frame(), drawing, lonLatAlt);
}

Drxl::ErrorStatus KvDbGeoData::postToDb(KvDbObjectId& id) {
    if (!objectId().isNull()) return Drxl::eAlreadyInDb;
    KvDbDatabase* db = m_block.database();
    if (!db) return Drxl::eNoDatabase;
    KvDbObjectId existing;
    // One geographic object per database. An erased one doesn't count as existing, so a new one
    // can be posted after it.
    if (kvdbGetGeoDataObjId(db, existing) == Drxl::eOk) return Drxl::eDuplicateKey;
    Drxl::ErrorStatus es = db->addKvDbObject(id, this);
    if (es != Drxl::eOk) return es;
    db->setGeoDataObjectId(id);
    return Drxl::eOk;
}

Drxl::ErrorStatus KvDbGeoData::eraseFromDb() {
    KvDbDatabase* db = database();
    if (!db) return Drxl::eNotInDatabase;
    // Erased first: if that fails, the database still points to this object. The pointer is
    // cleared only when it is this object's own.
    Drxl::ErrorStatus es = erase(true);
    if (es != Drxl::eOk) return es;
    if (db->geoDataObjectId() == objectId()) db->setGeoDataObjectId(KvDbObjectId::kNull);
    return Drxl::eOk;
}

Drxl::ErrorStatus kvdbGetGeoDataObjId(KvDbDatabase* db, KvDbObjectId& id) {
    if (!db) return Drxl::eNoDatabase;
    KvDbObjectId geo = db->geoDataObjectId();
    // Null, invalid and erased ids all read as "no geographic data", and the caller's id is left
    // untouched.
    if (geo.isNull() || !geo.isValid() || geo.isErased()) return Drxl::eKeyNotFound;
    id = geo;
    return Drxl::eOk;
}

// Nothing is redrawn here; the call is counted and recorded.
void kvedUpdateGeoMarker(bool flag) {
    ++state().geoMarkerUpdates;
    record(flag ? L"updateGeoMarker true" : L"updateGeoMarker false");
}

// Answers an empty string when the database has no live geographic data. The const_cast is there
// because the lookup takes a non-const pointer, though it only reads.
KvString KvDbDatabase::geoCoordinateSystemId() const {
    KvDbObjectId id;
    if (kvdbGetGeoDataObjId(const_cast<KvDbDatabase*>(this), id) != Drxl::eOk) return {};
    auto* geo = dynamic_cast<KvDbGeoData*>(objectOf(id.handle()));
    return geo ? geo->coordinateSystem() : KvString();
}

namespace {

// The host's time zones, by code; the offset follows from the code.
constexpr int kTimeZoneCodes[] = {
    -12000, -11000, -10000, -9000, -8000, -7000, -7001, -7002, -6000, -6001, -6002, -6003, -5000, -5001, -5002, -4000,
    -4001, -4002, -3300, -3000, -3001, -3002, -2000, -1000, -1001, 0, 1, 2, 1000, 1001, 1002, 1003, 1004, 2000, 2001,
    2002, 2003, 2004, 2005, 3000, 3001, 3002, 3003, 3300, 4000, 4001, 4300, 5000, 5001, 5300, 5450, 6000, 6001, 6002,
    6300, 7000, 7001, 8000, 8001, 8002, 8003, 8004, 9000, 9001, 9002, 9300, 9301, 10000, 10001, 10002, 10003, 10004,
    11000, 12000, 12001, 13000};

}  // namespace

Drxl::ErrorStatus KvDbDatabase::getTimeZoneInfo(int code, double& hours, KvString& description) {
    bool known = false;
    // The position in the table becomes the number in the description, so reordering or inserting
    // codes renumbers the zones.
    int index = 0;
    for (int c : kTimeZoneCodes) {
        if (c == code) {
            known = true;
            break;
        }
        ++index;
    }
    if (!known) return Drxl::eInvalidInput;
    int a = std::abs(code);
    // Thousands are hours and the next two digits minutes; the last digit only tells apart zones
    // of equal offset. For -3300: 3 + 30/60 = 3.5, then negated; -7001 gives -7.
    double h = a / 1000 + ((a % 1000) / 10) / 60.0;
    hours = code < 0 ? -h : h;
    int whole = a / 1000, minutes = (a % 1000) / 10;
    wchar_t buf[64];
    // The sign is printed on its own because the hours and minutes come from the absolute value:
    // -3300, at index 18, reads "(UTC-03:30) Time zone 19".
    std::swprintf(buf, 64, L"(UTC%lc%02d:%02d) Time zone %d", code < 0 ? L'-' : L'+', whole, minutes, index + 1);
    description = buf;
    return Drxl::eOk;
}
