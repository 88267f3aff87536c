// Locations written through the host for tests and sessions.

#include <cmath>
#include <memory>

#include "draxel/geo_data.h"
#include "draxel_testing/geo_location.h"
#include "runtime_state.h"

namespace draxel_testing {

// Writes a geographic location into the working drawing. addGeoData stores one as specified and
// returns a null id when there is no drawing or a step fails. geolocate builds on it: it checks
// the input, picks a coordinate system when none is named, erases the location already there and
// adds the new one, then sets the drawing's own latitude, longitude and north direction to match.
KvDbObjectId addGeoData(const GeoDataSpec& spec) {
    KvDbDatabase* db = kvdbWorkingDatabase();
    if (!db) return {};
    auto geo = std::make_unique<KvDbGeoData>();
    geo->setBlockTableRecordId(db->modelSpaceId());
    // Longitude is x and latitude is y. Without a coordinate system this point is stored as it
    // stands, in degrees.
    KvGePoint3d reference(spec.longitude, spec.latitude, spec.altitude);
    if (!spec.coordinateSystem.empty()) {
        if (geo->setCoordinateSystem(spec.coordinateSystem) != Drxl::eOk) return {};
        if (KvDbGeoCoordinateSystemTransformer::transformPoint(L"LL84", spec.coordinateSystem,
                                                               KvGePoint3d(spec.longitude, spec.latitude, 0),
                                                               reference) != Drxl::eOk)
            return {};
        // The transform ran with a height of 0 and overwrote the whole point, so the altitude is
        // put back unconverted.
        reference.z = spec.altitude;
    }
    geo->setReferencePoint(reference);
    geo->setDesignPoint(spec.designPoint);
    geo->setHorizontalUnits(spec.horizontalUnits);
    geo->setCoordinateType(spec.coordinateType);
    geo->setNorthDirectionVector(spec.northVector);
    KvDbObjectId id;
    // On failure the unique_ptr still owns the object and deletes it on return.
    if (geo->postToDb(id) != Drxl::eOk) return {};
    // Once posted, the object belongs to the database, so ownership is given up and the object is
    // closed rather than deleted.
    geo.release()->close();
    return id;
}

KvString defaultCoordinateSystem(double latitude, double longitude) {
    // Exactly 84 and exactly -80 still fall to the numbered zones; only latitudes beyond them take
    // the two polar systems.
    if (latitude > 84) return L"EPSG:5041";
    if (latitude < -80) return L"EPSG:5042";
    // Zones are 6 degrees wide and count from 1 at longitude -180. Longitude 13 gives floor(193 /
    // 6) + 1 = 33. Longitude 180 gives 61, which the upper limit below brings back to 60.
    int zone = static_cast<int>(std::floor((longitude + 180.0) / 6.0)) + 1;
    if (zone < 1) zone = 1;
    if (zone > 60) zone = 60;
    // Adding 100 and dropping the first digit pads the zone to two digits: zone 7 becomes 107,
    // then 07, so a northern latitude gives EPSG:32607. The equator counts as north.
    return (latitude >= 0 ? L"EPSG:326" : L"EPSG:327") + std::to_wstring(zone + 100).substr(1);
}

Drxl::ErrorStatus geolocate(double latitude, double longitude, const KvString& system, KvDbObjectId* id) {
    // The finite test is needed because comparisons with NaN are false, so a NaN would pass both
    // range checks.
    if (!std::isfinite(latitude) || !std::isfinite(longitude) || std::abs(latitude) > 90 ||
        std::abs(longitude) > 180)
        return Drxl::eInvalidInput;
    KvDbDatabase* db = kvdbWorkingDatabase();
    if (!db) return Drxl::eNoDatabase;
    const KvString cs = system.empty() ? defaultCoordinateSystem(latitude, longitude) : system;
    // Checked before the old location goes, so a refused one leaves the drawing as it was.
    KvGePoint3d projected;
    if (KvDbGeoCoordinateSystemTransformer::transformPoint(L"LL84", cs, KvGePoint3d(longitude, latitude, 0),
                                                           projected) != Drxl::eOk)
        return Drxl::eInvalidCoordinateSystem;
    KvDbObjectId old;
    // A drawing that has no location yet skips this block. An old one that cannot be opened or
    // erased stops the call before anything is added.
    if (kvdbGetGeoDataObjId(db, old) == Drxl::eOk) {
        KvDbObjectPointer<KvDbGeoData> geo(old, KvDb::kForWrite);
        if (!geo || geo->eraseFromDb() != Drxl::eOk) return Drxl::eWasOpenForWrite;
    }
    GeoDataSpec spec;
    spec.coordinateSystem = cs;
    spec.latitude = latitude;
    spec.longitude = longitude;
    spec.designPoint = KvGePoint3d(0, 0, 0);
    spec.horizontalUnits = db->insunits();
    const KvDbObjectId added = addGeoData(spec);
    if (added.isNull()) return Drxl::eInvalidCoordinateSystem;
    db->setLatitude(latitude);
    db->setLongitude(longitude);
    db->setNorthDirection(0);
    if (id) *id = added;
    draxel_host::record(L"geolocate " + cs);
    return Drxl::eOk;
}

}  // namespace draxel_testing
