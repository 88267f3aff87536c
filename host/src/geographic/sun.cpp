// The drawing's sun and the scene modules' "ActiveSunId": each drawing keeps its active sun
// in its named-objects dictionary.

#include "draxel/sun.h"

#include <cmath>

#include "draxel/rx.h"
#include "runtime_state.h"

using namespace draxel_host;

void KvDbDate::getDate(short& month, short& day, short& year) const {
    month = static_cast<short>(m_month);
    day = static_cast<short>(m_day);
    year = static_cast<short>(m_year);
}

// Stores the parts without checking them: month 13 is kept and getDate returns 13.
void KvDbDate::setDate(int month, int day, int year) {
    m_month = month;
    m_day = day;
    m_year = year;
}

void KvDbDate::getTime(short& hour, short& minute, short& second, short& millisecond) const {
    hour = static_cast<short>(m_hour);
    minute = static_cast<short>(m_minute);
    second = static_cast<short>(m_second);
    millisecond = static_cast<short>(m_millisecond);
}

void KvDbDate::setTime(int hour, int minute, int second, int millisecond) {
    m_hour = hour;
    m_minute = minute;
    m_second = second;
    m_millisecond = millisecond;
}

// The class object is a local static, built on the first call after its parent's. Later calls
// return the same pointer, so classes can be compared by address.
KvRxClass* KvDbSun::desc() {
    static KvRxClass cls(L"KvDbSun", KvDbObject::desc(), 0, 0, 0, []() -> KvRxObject* { return new KvDbSun(); },
                         L"SUN", L"KvSceneOE");
    return &cls;
}
KvRxClass* KvDbSun::isA() const { return desc(); }

KvDbSun::KvDbSun() = default;

Drxl::ErrorStatus KvDbSun::setDateTime(const KvDbDate& date) {
    assertWriteEnabled();
    m_dateTime = date;
    return Drxl::eOk;
}

Drxl::ErrorStatus KvDbSun::setDayLightSavingsOn(bool on) {
    assertWriteEnabled();
    m_daylightSaving = on;
    return Drxl::eOk;
}

Drxl::ErrorStatus KvDbSun::setAltitude(double degrees) {
    // Both ends are allowed: 90 is stored, 90.5 is refused. The test precedes assertWriteEnabled,
    // so a refused angle changes nothing.
    if (!std::isfinite(degrees) || degrees < -90 || degrees > 90) return Drxl::eInvalidInput;
    assertWriteEnabled();
    m_altitude = degrees;
    return Drxl::eOk;
}

Drxl::ErrorStatus KvDbSun::setAzimuth(double degrees) {
    // Angles run from -180 to 180, not to 360: 270 is refused and has to be given as -90.
    if (!std::isfinite(degrees) || degrees < -180 || degrees > 180) return Drxl::eInvalidInput;
    assertWriteEnabled();
    m_azimuth = degrees;
    return Drxl::eOk;
}

Drxl::ErrorStatus KvDbSun::setSunDirection(const KvGeVector3d& direction) {
    // A zero vector has no direction and would divide by zero below. Others are stored at unit
    // length: (0, 3, 4) becomes (0, 0.6, 0.8). Altitude and azimuth are not recomputed from it.
    double length = direction.length();
    if (!std::isfinite(length) || length == 0) return Drxl::eInvalidInput;
    assertWriteEnabled();
    m_direction = KvGeVector3d{direction.x / length, direction.y / length, direction.z / length};
    return Drxl::eOk;
}

namespace {

const wchar_t* const kActiveSunKey = L"*ACTIVE_SUN";

// Finds the working database's sun, or adds one on request. sunId is cleared first, so the early
// returns for a missing database or dictionary leave it null.
Drxl::ErrorStatus activeSunId(KvDbObjectId& sunId, bool createIfNone) {
    sunId = KvDbObjectId::kNull;
    KvDbDatabase* db = kvdbWorkingDatabase();
    if (!db) return Drxl::eNoDatabase;
    // Write access is requested whenever a sun may have to be added, even if one turns out to
    // exist; a plain lookup only reads.
    KvDbObjectPointer<KvDbDictionary> nod(db->namedObjectsDictionaryId(), createIfNone ? KvDb::kForWrite : KvDb::kForRead);
    if (!nod) return nod.openStatus();
    if (nod->getAt(kActiveSunKey, sunId) == Drxl::eOk) return Drxl::eOk;
    if (!createIfNone) return Drxl::eKeyNotFound;
    auto* sun = new KvDbSun();
    // If setAt fails, the new sun is still ours and is deleted. Once it succeeds the sun is a
    // database object, so it is closed and must not be deleted.
    Drxl::ErrorStatus es = nod->setAt(kActiveSunKey, sun, sunId);
    if (es != Drxl::eOk) {
        delete sun;
        sunId = KvDbObjectId::kNull;
        return es;
    }
    sun->close();
    record(L"createSun");
    return Drxl::eOk;
}

}  // namespace

// The scene modules as built-in siblings: the user-interface module publishes the active sun,
// the object module brings the sun's class.
bool draxelLoadSceneUi() {
    kvrxRegisterService(L"SceneUI_Service");
    // The cast drops the function's type, so the compiler cannot check users of the symbol. They
    // must cast back to the exact signature, and changing activeSunId's parameters means changing
    // them too.
    kvrxDynamicLinker()->registerSymbol(L"SceneUI_Service", "ActiveSunId", reinterpret_cast<void*>(&activeSunId));
    return true;
}

void draxelUnloadSceneUi() {
    kvrxDynamicLinker()->removeSymbols(L"SceneUI_Service");
    // remove hands back the entry taken out, which is deleted here; a null result means there was
    // none.
    if (KvRxObject* s = kvrxServiceDictionary()->remove(L"SceneUI_Service")) delete s;
}

bool draxelLoadSceneOe() {
    kvrxClassDictionary()->atPut(KvDbSun::desc()->name(), KvDbSun::desc());
    return true;
}

// Only the dictionary entry goes. The class object is desc()'s static and must not be deleted.
void draxelUnloadSceneOe() { kvrxClassDictionary()->remove(KvDbSun::desc()->name()); }
