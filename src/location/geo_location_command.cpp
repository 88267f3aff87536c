/*
 * Reads the drawing's location into the command's record and lets the user move or turn the
 * marker. readFromDrawing refreshes m_record from the geographic data object when it opens, and
 * otherwise from the database's own latitude, longitude and north direction. reorientMarker reads
 * first, then edits a copy, and writes the geographic data before the drawing's own values.
 */
#include "location/geo_location_command.h"

#include "draxel/editor.h"
#include "draxel/geo_data.h"
#include "util/angles.h"
#include "util/cs_helpers.h"
#include "util/location_prompts.h"
#include "util/module_strings.h"
#include "util/task_dialogs.h"

namespace {
constexpr unsigned kLocationNotWritten = 2587;
}  // namespace

int KvGeoLocationCommand::readFromDrawing(KvDbDatabase* db) {
    if (!db) return 0;
    m_db = db;
    // Cleared first so that an id from an earlier read cannot survive when this drawing's object
    // is absent or fails to open.
    m_geoDataId = KvDbObjectId::kNull;
    KvDbObjectId id;
    KvDbObjectPointer<KvDbGeoData> geoData;
    if (kvdbGetGeoDataObjId(db, id) == Drxl::eOk && geoData.open(id, KvDb::kForRead) == Drxl::eOk) m_geoDataId = id;

    KvGeoLocationRecord& r = m_record;
    if (!geoData) {
        r.hasGeoData = false;
        r.setSignedLatitude(db->latitude());
        r.setSignedLongitude(db->longitude());
        r.northAngle = db->northDirection() * kDegreesPerRadian;
        return 1;
    }

    r.hasGeoData = true;
    r.designPoint = geoData->designPoint();
    KvGePoint3d lonLatAlt;
    // A point the frame cannot transform leaves the place as it was rather than inventing one.
    if (geoData->transformToLonLatAlt(r.designPoint, lonLatAlt) == Drxl::eOk) {
        // The transformed point carries longitude in x and latitude in y.
        r.setSignedLongitude(lonLatAlt.x);
        r.setSignedLatitude(lonLatAlt.y);
        r.elevation = lonLatAlt.z;
    }
    r.unit = geoData->horizontalUnits() != 0 ? geoData->horizontalUnits() : 6;
    r.northAngle = geoData->northDirection() * kDegreesPerRadian;
    r.upDirection = geoData->upDirection();
    r.coordinateSystemId = db->geoCoordinateSystemId();
    // An unsupported id is emptied, which also forces coordinateType to 0 below, so reorientMarker
    // takes the dialog route.
    if (!isCoordinateSystemSupported(r.coordinateSystemId)) r.coordinateSystemId.clear();
    r.coordinateType =
        !r.coordinateSystemId.empty() && geoData->coordinateType() == KvDbGeoData::kCoordTypLocal ? 1 : 0;
    return 1;
}

// Not built yet: the GEOREMOVE body.
void KvGeoLocationCommand::removeGeoLocation() {}

void KvGeoLocationCommand::reorientMarker() {
    KvDbDatabase* db = kvdbWorkingDatabase();
    if (!db) return;
    readFromDrawing(db);
    // The prompts change only this copy; cancelling either one leaves m_record as read and the
    // drawing unwritten.
    KvGeoLocationRecord copy = m_record;
    if (copy.coordinateType != 0) {
        if (!promptLocationPoint(copy.designPoint)) return;
        if (promptNorthDirection(copy.northAngle, copy.upDirection, copy.designPoint) != RTNORM) return;
        // The drawing's own values follow only a location that was written.
        if (!writeGeoData(copy)) {
            kvutPrintf(L"%s", loadResourceString(kLocationNotWritten).c_str());
            return;
        }
        setDrawingLocation(&copy);
        return;
    }
    // A location not tied to a coordinate system is set again from the map.
    if (showTaskDialog(L"Mappix.ReorientMarker") == KvTaskDialogButton::kFirstCommand) setGeoLocation(nullptr, false);
}
