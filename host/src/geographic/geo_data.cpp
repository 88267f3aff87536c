// The geographic data object, the drawing's coordinate-system id and the time-zone table.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "draxel/geo_data.h"
#include "geo_data_internal.h"
#include "runtime_state.h"
#include "undo_internal.h"

using namespace draxel_host;

// Keeps a drawing's geographic data: the fields of the data object, its place in the database, the
// conversion of points to and from longitude/latitude/altitude, and a lookup of time zones. The
// setters ask for write access before they store. The conversions do no maths of their own:
// frame() packs the fields into a KvGeoFrame, which goes to the frame functions. postToDb and
// eraseFromDb keep the database's geographic data id in step with the object, and
// kvdbGetGeoDataObjId reads that id back. The block must be set before postToDb, because the block
// tells which database to join.
int& draxel_host::geoMarkerUpdateCount() {
    static int count = 0;
    return count;
}

namespace {
// An erased geographic data object stops being its drawing's, un-erased it becomes it again.
const bool g_geoDataKnownToTheDatabase = (setGeoDataTest([](const KvDbObject* obj) {
                                              // The comma expression registers this test while
                                              // static objects are initialised and then yields
                                              // true, so the constant's value means nothing. The
                                              // cast also accepts classes derived from
                                              // KvDbGeoData.
                                              return dynamic_cast<const KvDbGeoData*>(obj) != nullptr;
                                          }),
                                          true);
}  // namespace

// The null argument stands where KvDbGeoMap::desc passes its creator function, so this class is
// described without one.
KvRxClass* KvDbGeoData::desc() {
    static KvRxClass cls(L"KvDbGeoData", KvDbObject::desc(), 0, 0, 0, nullptr, L"GEODATA", L"");
    return &cls;
}
KvRxClass* KvDbGeoData::isA() const { return desc(); }

KvDbGeoData::KvDbGeoData() = default;

// In radians, as the frame functions pass it straight to sin and cos. With x as the first argument
// of atan2, (0, 1) gives 0, (1, 0) gives pi/2 and (-1, 0) gives -pi/2.
double KvDbGeoData::northDirection() const {
    // The north vector is the drawing direction of north; its angle is measured clockwise
    // from +Y.
    return std::atan2(m_northVector.x, m_northVector.y);
}

// A negative stored scale means that none was set by hand, and the scale then follows from the
// units.
double KvDbGeoData::horizontalUnitScale() const {
    return m_horizontalScale >= 0 ? m_horizontalScale : kvdbUnitsToMetres(m_horizontalUnits);
}

// Negative values are refused because the field uses them as its "not set" mark. NaN and infinity
// are refused too, and the old scale stays.
Drxl::ErrorStatus KvDbGeoData::setHorizontalUnitScale(double scale) {
    assertWriteEnabled();
    if (!std::isfinite(scale) || scale < 0) return Drxl::eInvalidInput;
    m_horizontalScale = scale;
    return Drxl::eOk;
}

// Choosing units drops a scale set by hand. A caller who wants both must set the units first and
// the scale after.
Drxl::ErrorStatus KvDbGeoData::setHorizontalUnits(int units) {
    assertWriteEnabled();
    m_horizontalUnits = units;
    m_horizontalScale = -1;
    return Drxl::eOk;
}
double KvDbGeoData::verticalUnitScale() const { return kvdbUnitsToMetres(m_verticalUnits); }

// For fields that are stored as given, with no check of the value. Type is the parameter's type,
// so points and strings come in by reference and are copied into the field.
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
    // A zero vector has no direction to normalise. The result travels in the frame, but the point
    // conversions take up as +Z and do not read it.
    if (v.length() == 0) return Drxl::eInvalidInput;
    m_upDirection = v.normal();
    return Drxl::eOk;
}

// Only the direction is kept, as a unit vector in the XY plane: (3, 4) is stored as (0.6, 0.8, 0).
// A zero vector has no angle and is refused.
Drxl::ErrorStatus KvDbGeoData::setNorthDirectionVector(const KvGePoint2d& v) {
    assertWriteEnabled();
    double len = std::hypot(v.x, v.y);
    if (len == 0) return Drxl::eInvalidInput;
    m_northVector = KvGeVector3d(v.x / len, v.y / len, 0);
    return Drxl::eOk;
}

// Both fields change together and only after the definition has produced a system, so a refused
// definition leaves the former system in place. An empty one clears both, and the frame then falls
// back on the local projection around the reference point.
Drxl::ErrorStatus KvDbGeoData::setCoordinateSystem(const KvString& definition) {
    assertWriteEnabled();
    if (definition.empty()) {
        m_csId.clear();
        m_csDefinition.clear();
        return Drxl::eOk;
    }
    KvDbGeoCoordinateSystem* cs = nullptr;
    Drxl::ErrorStatus es = KvDbGeoCoordinateSystem::create(definition, cs);
    if (es != Drxl::eOk || !cs) return Drxl::eInvalidCoordinateSystem;
    KvString id;
    cs->getId(id);
    // The object was needed only for its id; create leaves it to the caller to delete.
    delete cs;
    m_csId = id;
    m_csDefinition = definition;
    return Drxl::eOk;
}

// Built afresh for each conversion, so a changed field takes effect with the next point.
KvGeoFrame KvDbGeoData::frame() const {
    KvGeoFrame f;
    // The definition goes first; the id serves only when there is no definition.
    f.coordinateSystem = m_csDefinition.empty() ? m_csId : m_csDefinition;
    f.designPoint = m_designPoint;
    f.referencePoint = m_referencePoint;
    f.upDirection = m_upDirection;
    f.northDirection = northDirection();
    f.horizontalUnitScale = horizontalUnitScale();
    // Vertical units of 0 count as not set, and heights then use the horizontal scale, including
    // one set by hand.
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
    // The caller's three numbers are written only on success.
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
    // An erased geographic data object is not found by this lookup, so it does not block a new
    // one.
    if (kvdbGetGeoDataObjId(db, existing) == Drxl::eOk) return Drxl::eDuplicateKey;
    Drxl::ErrorStatus es = db->addKvDbObject(id, this);
    if (es != Drxl::eOk) return es;
    // Set only once the object has been added, so that a failed add leaves the database's id
    // alone.
    db->setGeoDataObjectId(id);
    return Drxl::eOk;
}

Drxl::ErrorStatus KvDbGeoData::eraseFromDb() {
    KvDbDatabase* db = database();
    if (!db) return Drxl::eNotInDatabase;
    Drxl::ErrorStatus es = erase(true);
    if (es != Drxl::eOk) return es;
    // The database may name another object by now; its id is cleared only when it is still this
    // one.
    if (db->geoDataObjectId() == objectId()) db->setGeoDataObjectId(KvDbObjectId::kNull);
    return Drxl::eOk;
}

Drxl::ErrorStatus kvdbGetGeoDataObjId(KvDbDatabase* db, KvDbObjectId& id) {
    if (!db) return Drxl::eNoDatabase;
    KvDbObjectId geo = db->geoDataObjectId();
    // One status covers no id, an invalid id and an erased object. The caller's id is not touched
    // in these cases.
    if (geo.isNull() || !geo.isValid() || geo.isErased()) return Drxl::eKeyNotFound;
    id = geo;
    return Drxl::eOk;
}

// Counts and records the request whichever way the flag stands.
void kvedUpdateGeoMarker(bool flag) {
    ++geoMarkerUpdateCount();
    record(flag ? L"updateGeoMarker true" : L"updateGeoMarker false");
}

KvString KvDbDatabase::geoCoordinateSystemId() const {
    KvDbObjectId id;
    // The lookup takes a non-const database, hence the cast. A drawing without geographic data
    // answers with an empty string.
    if (kvdbGetGeoDataObjId(const_cast<KvDbDatabase*>(this), id) != Drxl::eOk) return {};
    auto* geo = dynamic_cast<KvDbGeoData*>(objectOf(id.handle()));
    return geo ? geo->coordinateSystem() : KvString();
}

namespace {

// The host's time zones in the order it lists them, with the places each is known by; the
// offset follows from the code (the last digit tells zones of one offset apart).
struct TimeZoneName {
    // The thousands are hours and the next two digits minutes: 5450 is 5 h 45 min ahead, -3300 is
    // 3 h 30 min behind.
    int code;
    const wchar_t* places;
};
// Not sorted by number, as -7000 comes before -7001, so the lookup goes through it from the start.
// Codes must stay unique, or a later row would never be found.
constexpr TimeZoneName kTimeZones[] = {
    {-12000, L"International Date Line West"},
    {-11000, L"Midway Island, Samoa"},
    {-10000, L"Hawaii"},
    {-9000, L"Alaska"},
    {-8000, L"Pacific Time (US & Canada)"},
    {-7000, L"Mountain Time (US & Canada)"},
    {-7001, L"Arizona"},
    {-7002, L"Chihuahua, La Paz, Mazatlan"},
    {-6000, L"Central Time (US & Canada)"},
    {-6001, L"Central America"},
    {-6002, L"Guadalajara, Mexico City, Monterrey"},
    {-6003, L"Saskatchewan"},
    {-5000, L"Eastern Time (US & Canada)"},
    {-5001, L"Indiana (East)"},
    {-5002, L"Bogota, Lima, Quito"},
    {-4000, L"Atlantic Time (Canada)"},
    {-4001, L"Caracas, La Paz"},
    {-4002, L"Santiago"},
    {-3300, L"Newfoundland"},
    {-3000, L"Brasilia"},
    {-3001, L"Buenos Aires, Georgetown"},
    {-3002, L"Greenland"},
    {-2000, L"Mid-Atlantic"},
    {-1000, L"Azores"},
    {-1001, L"Cape Verde Is."},
    {0, L"Universal Coordinated Time"},
    {1, L"Dublin, Edinburgh, Lisbon, London"},
    {2, L"Casablanca, Monrovia"},
    {1000, L"Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna"},
    {1001, L"Brussels, Copenhagen, Madrid, Paris"},
    {1002, L"Belgrade, Bratislava, Budapest, Ljubljana, Prague"},
    {1003, L"Sarajevo, Skopje, Warsaw, Zagreb"},
    {1004, L"West Central Africa"},
    {2000, L"Athens, Beirut, Istanbul, Minsk"},
    {2001, L"Bucharest"},
    {2002, L"Cairo"},
    {2003, L"Harare, Pretoria"},
    {2004, L"Helsinki, Kyiv, Riga, Sofia, Tallinn, Vilnius"},
    {2005, L"Jerusalem"},
    {3000, L"Baghdad"},
    {3001, L"Kuwait, Riyadh"},
    {3002, L"Moscow, St. Petersburg, Volgograd"},
    {3003, L"Nairobi"},
    {3300, L"Tehran"},
    {4000, L"Abu Dhabi, Muscat"},
    {4001, L"Baku, Tbilisi, Yerevan"},
    {4300, L"Kabul"},
    {5000, L"Ekaterinburg"},
    {5001, L"Islamabad, Karachi, Tashkent"},
    {5300, L"Chennai, Kolkata, Mumbai, New Delhi"},
    {5450, L"Kathmandu"},
    {6000, L"Almaty, Novosibirsk"},
    {6001, L"Astana, Dhaka"},
    {6002, L"Sri Jayawardenepura"},
    {6300, L"Yangon (Rangoon)"},
    {7000, L"Bangkok, Hanoi, Jakarta"},
    {7001, L"Krasnoyarsk"},
    {8000, L"Beijing, Chongqing, Hong Kong, Urumqi"},
    {8001, L"Irkutsk, Ulaan Bataar"},
    {8002, L"Kuala Lumpur, Singapore"},
    {8003, L"Perth"},
    {8004, L"Taipei"},
    {9000, L"Osaka, Sapporo, Tokyo"},
    {9001, L"Seoul"},
    {9002, L"Yakutsk"},
    {9300, L"Adelaide"},
    {9301, L"Darwin"},
    {10000, L"Brisbane"},
    {10001, L"Canberra, Melbourne, Sydney"},
    {10002, L"Guam, Port Moresby"},
    {10003, L"Hobart"},
    {10004, L"Vladivostok"},
    {11000, L"Magadan, Solomon Is., New Caledonia"},
    {12000, L"Auckland, Wellington"},
    {12001, L"Fiji, Kamchatka, Marshall Is."},
    {13000, L"Nuku'alofa"},
};
// Must be changed along with the table when a row is added or removed.
static_assert(std::size(kTimeZones) == 76);

}  // namespace

Drxl::ErrorStatus KvDbDatabase::getTimeZoneInfo(int code, double& hours, KvString& description) {
    const TimeZoneName* zone = std::find_if(std::begin(kTimeZones), std::end(kTimeZones),
                                            [code](const TimeZoneName& z) { return z.code == code; });
    // An unknown code leaves both outputs as they were.
    if (zone == std::end(kTimeZones)) return Drxl::eInvalidInput;
    int a = std::abs(code);
    // The integer division by 10 drops the last digit: 9301 gives 301 / 10 = 30 minutes, so 9.5
    // hours. The sign is put back afterwards, so that minutes add to the size of a negative
    // offset: -3300 becomes -3.5.
    double h = a / 1000 + ((a % 1000) / 10) / 60.0;
    hours = code < 0 ? -h : h;
    int whole = a / 1000, minutes = (a % 1000) / 10;
    wchar_t buf[32];
    // Code 5450 gives "(UTC+05:45) " and code 1 gives "(UTC+00:00) ", with the places appended
    // next.
    std::swprintf(buf, 32, L"(UTC%lc%02d:%02d) ", code < 0 ? L'-' : L'+', whole, minutes);
    description = KvString(buf) + zone->places;
    return Drxl::eOk;
}
