// ".location": the drawing's geographic data, its own latitude, longitude and north, its time
// zone and its active sun, as the host holds them.

#include "directives_location.h"

#include <cmath>

#include "draxel/editor.h"
#include "draxel/geo_data.h"
#include "draxel/rx.h"
#include "draxel/sun.h"
#include "script.h"

namespace draxel_cli {

namespace {

// Directions are held in radians and printed in degrees: half of pi prints as 90.
constexpr double kDegreesPerRadian = 180 / 3.14159265358979323846;

// Missing geographic data, or data that cannot be opened, prints as none and does not fail the
// directive.
void printGeoData(KvDbDatabase* db) {
    KvDbObjectId id;
    KvDbObjectPointer<KvDbGeoData> geo;
    // The order matters: the object is opened only once its id has been found, and geo is used
    // only after both steps have succeeded.
    if (kvdbGetGeoDataObjId(db, id) != Drxl::eOk || geo.open(id, KvDb::kForRead) != Drxl::eOk) {
        kvutPrintf(L"\nGeographic data: none\n");
        return;
    }
    const KvGePoint3d p = geo->designPoint();
    const KvString cs = geo->coordinateSystem();
    kvutPrintf(L"\nGeographic data: %s, coordinate type %d, units %d\n", cs.empty() ? L"no coordinate system" : cs.c_str(),
               geo->coordinateType(), geo->horizontalUnits());
    // The result holds longitude in x and latitude in y, so the line below prints y before x. If
    // the point cannot be converted, it is printed without a place.
    KvGePoint3d lonLatAlt;
    if (geo->transformToLonLatAlt(p, lonLatAlt) == Drxl::eOk)
        kvutPrintf(L"  Design point %.4f, %.4f, %.4f lies at latitude %.6f, longitude %.6f, elevation %.3f\n", p.x, p.y,
                   p.z, lonLatAlt.y, lonLatAlt.x, lonLatAlt.z);
    else
        kvutPrintf(L"  Design point %.4f, %.4f, %.4f (no place)\n", p.x, p.y, p.z);
    const KvGeVector3d north = geo->northDirectionVector();
    kvutPrintf(L"  North %.4f degrees from the Y axis (vector %.6f, %.6f)\n", geo->northDirection() * kDegreesPerRadian,
               north.x, north.y);
    kvutPrintf(L"  GeoRSS %s\n", geo->geoRSSTag().c_str());
}

void printSun(KvDbDatabase* db) {
    // The sun is the scene modules' business; a drawing whose sun nobody turned has none.
    KvDbObjectId sunId;
    // The sun is reached through the service's exported function, so this code needs no direct
    // link to it. If the service or the function is absent, sunId stays null and the sun prints as
    // none.
    if (kvrxServiceIsRegistered(L"SceneUI_Service")) {
        auto activeSun = reinterpret_cast<KvActiveSunIdFn>(
            kvrxDynamicLinker()->getSymbolAddress(L"SceneUI_Service", "ActiveSunId"));
        if (activeSun) activeSun(sunId, false);
    }
    KvDbObjectPointer<KvDbSun> sun;
    // The active sun may belong to another drawing, so its database is compared with this one.
    // That test comes last because it needs the opened object.
    if (sunId.isNull() || sun.open(sunId, KvDb::kForRead) != Drxl::eOk || sun->database() != db) {
        kvutPrintf(L"Sun: none\n");
        return;
    }
    const KvDbDate& d = sun->dateTime();
    const KvGeVector3d v = sun->sunDirection();
    kvutPrintf(L"Sun on %d-%02d-%02d at %02d:%02d%s: altitude %.2f, azimuth %.2f degrees (towards %.4f, %.4f, %.4f)\n",
               d.year(), d.month(), d.day(), d.hour(), d.minute(), sun->isDayLightSavingsOn() ? L" summer time" : L"",
               sun->altitude(), sun->azimuth(), v.x, v.y, v.z);
}

// Only a missing drawing makes the directive fail. Absent geographic data, an unknown time zone or
// no sun still count as success, so a script must read the printed text to tell them apart.
bool printLocation(const std::wstring&) {
    KvDbDatabase* db = kvdbWorkingDatabase();
    if (!db) {
        kvutPrintf(L"\nThere is no drawing.\n");
        return false;
    }
    printGeoData(db);
    // These values come from the drawing itself and are printed even when it has no geographic
    // data.
    kvutPrintf(L"Drawing: latitude %.6f, longitude %.6f, north direction %.4f degrees\n", db->latitude(),
               db->longitude(), db->northDirection() * kDegreesPerRadian);
    // The call fills in both the offset and the name, but only the name is printed. If it fails,
    // the zone's number stands alone.
    double hours = 0;
    KvString zone;
    if (KvDbDatabase::getTimeZoneInfo(db->timeZone(), hours, zone) == Drxl::eOk)
        kvutPrintf(L"Time zone: %d, %s\n", db->timeZone(), zone.c_str());
    else
        kvutPrintf(L"Time zone: %d\n", db->timeZone());
    printSun(db);
    return true;
}

}  // namespace

void addLocationDirectives(Session& session) {
    session.addDirective(L"location",
                         L".location  print the drawing's geographic data, latitude, longitude, north, time zone and sun",
                         printLocation);
}

}  // namespace draxel_cli
