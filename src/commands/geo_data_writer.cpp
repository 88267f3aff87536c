// Writing a location into the drawing: its geographic data object and its own latitude,
// longitude and north direction.

#include <cmath>
#include <memory>

#include "draxel/documents.h"
#include "draxel/editor.h"
#include "draxel/geo_cs.h"
#include "draxel/geo_data.h"
#include "draxel/units.h"
#include "commands/command_scopes.h"
#include "commands/geo_location_command.h"
#include "util/text/angles.h"
#include "util/host/cs_helpers.h"

namespace {

// "<georss:point>LAT LON</georss:point>" with the drawing's linear precision.
KvString geoRssTag(double latitude, double longitude) {
    // Both buffers start as empty strings, so the tag is built from terminated text even if a
    // conversion writes nothing.
    wchar_t lat[128] = L"", lon[128] = L"";
    kvdbRToS(latitude, 2, -1, lat, 128);
    kvdbRToS(longitude, 2, -1, lon, 128);
    return L"<georss:point>" + kvutFormat(L"%s %s", lat, lon) + L"</georss:point>";
}

// The drawing's Y axis turned by the angle (radians) towards the X axis.
KvGePoint2d northVector(double angle) { return KvGePoint2d{std::sin(angle), std::cos(angle)}; }

}  // namespace

// Works in three stages: convert the record, settle the coordinate system, then open or create the
// object and fill it. m_record is left in the converted form, with signed degrees and the angle in
// radians, even when the result is 0; the caller's own record keeps its hemispheres and degrees.
int KvGeoLocationCommand::writeGeoData(const KvGeoLocationRecord& record) {
    m_record = record;
    KvGeoLocationRecord& r = m_record;
    // The hemisphere becomes the sign: latitude 33.5 that is not kNorth is stored as -33.5.
    r.latitude = record.northSouth == KvGeoLocationRecord::kNorth ? record.latitude : -record.latitude;
    r.longitude = record.eastWest == KvGeoLocationRecord::kEast ? record.longitude : -record.longitude;
    // 90 degrees becomes about 1.5708, for which northVector gives (1, 0): north then points along
    // the X axis.
    r.northAngle = record.northAngle * kRadiansPerDegree;
    // Longitude is x and latitude is y here, the reverse of the order in the GeoRSS tag.
    const KvGePoint3d location{r.longitude, r.latitude, r.elevation};

    if (!m_db) return 0;
    const KvDbObjectId modelSpace = m_db->modelSpaceId();
    const KvString tag = geoRssTag(r.latitude, r.longitude);
    KvGeoDocLockScope lock;

    // Everything that can fail on the coordinate system is settled before the object is
    // created or opened, so a failure leaves the drawing as it was.
    std::unique_ptr<KvDbGeoCoordinateSystem> cs;
    KvGePoint3d reference;
    double projectionRadius = 0;
    // An empty id is allowed: cs stays null and the location is written without a coordinate
    // system.
    if (!r.coordinateSystemId.empty()) {
        KvDbGeoCoordinateSystem* created = nullptr;
        if (KvDbGeoCoordinateSystem::create(r.coordinateSystemId, created) != Drxl::eOk || !created) {
            // Covers a create that reports failure but still handed back an object; deleting null
            // does nothing.
            delete created;
            return 0;
        }
        cs.reset(created);
        if (KvDbGeoCoordinateSystemTransformer::transformPoint(L"LL84", r.coordinateSystemId, location, reference) !=
            Drxl::eOk)
            return 0;
        // r.latitude is still in degrees, while the curvature radius is asked for with radians.
        projectionRadius = meridianRadiusOfCurvature(cs.get(), r.latitude * kRadiansPerDegree);
    }

    KvDbGeoData* geo = nullptr;
    if (m_geoDataId.isNull()) {
        geo = new KvDbGeoData();
        geo->setBlockTableRecordId(modelSpace);
        KvDbObjectId id;
        if (geo->postToDb(id) != Drxl::eOk) {
            // An object that was not posted does not belong to the database, so it is deleted
            // here; once posted it must be closed instead.
            delete geo;
            return 0;
        }
        // Kept so that a second write on this command opens the same object rather than posting
        // another.
        m_geoDataId = id;
    } else if (kvdbOpenObject(geo, m_geoDataId, KvDb::kForWrite) != Drxl::eOk) {
        return 0;
    }

    if (!cs) {
        geo->setCoordinateType(KvDbGeoData::kCoordTypLocal);
        geo->setDesignPoint(r.designPoint);
        geo->setReferencePoint(location);
        geo->setNorthDirectionVector(northVector(r.northAngle));
        geo->setUpDirection(r.upDirection);
    } else {
        // The definition is replaced only when the drawing's system differs from the one asked
        // for.
        if (m_db->geoCoordinateSystemId() != r.coordinateSystemId) {
            KvString definition;
            cs->getWktRepresentation(definition);
            geo->setCoordinateSystem(definition);
        }
        geo->setCoordinateType(KvDbGeoData::kCoordTypLocal);
        geo->setHorizontalUnits(r.unit);
        geo->setVerticalUnits(r.unit);
        geo->setDesignPoint(r.designPoint);
        geo->setUpDirection(KvGeVector3d{0, 0, 1});
        geo->setNorthDirectionVector(northVector(r.northAngle));
        // This is the location transformed into the coordinate system; the branch without a system
        // stores plain longitude and latitude.
        geo->setReferencePoint(reference);
        geo->setDoSeaLevelCorrection(false);
        geo->setScaleEstimationMethod(KvDbGeoData::kScaleEstMethodUnity);
        geo->setCoordinateProjectionRadius(projectionRadius);
    }
    geo->setGeoRSSTag(tag);
    // Both the posted and the opened object are still open for write at this point, and a raw
    // pointer does not close itself.
    geo->close();
    return 1;
}

// Expects the record as the user gave it, with hemispheres apart and the angle in degrees. The
// signed m_record left by writeGeoData would not do: -33.5 with a southern hemisphere would turn
// into 33.5.
int KvGeoLocationCommand::setDrawingLocation(const KvGeoLocationRecord* record) {
    if (!m_db || !record) return 0;
    KvAxDocLock lock(m_db, KvAxDocLock::kNormal);
    m_db->setLatitude(record->northSouth == KvGeoLocationRecord::kNorth ? record->latitude : -record->latitude);
    m_db->setLongitude(record->eastWest == KvGeoLocationRecord::kEast ? record->longitude : -record->longitude);
    m_db->setNorthDirection(record->northAngle / kDegreesPerRadian);
    kvedUpdateGeoMarker(false);
    return 1;
}
