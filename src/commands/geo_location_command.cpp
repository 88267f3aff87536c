/*
 * Reads the drawing's location, erases it, turns its marker and updates its sun. readFromDrawing
 * has to come first, because it sets the database, the object id and the record that the other
 * methods rely on. removeGeoLocation and reorientMarker call it themselves, then ask the user
 * before they change the drawing. Undo, live maps, marker, time zone and viewport modes are kept
 * in step with the erased object by eraseGeoData.
 */
#include "commands/geo_location_command.h"

#include "document/sun_update.h"
#include "livemap/live_map_undo_handler.h"
#include "draxel/documents.h"
#include "draxel/editor.h"
#include "draxel/geo_data.h"
#include "draxel/rx.h"
#include "livemap/map_manager_reactor.h"
#include "commands/command_scopes.h"
#include "util/text/angles.h"
#include "util/host/cs_helpers.h"
#include "util/host/location_prompts.h"
#include "util/module/module_strings.h"
#include "util/host/task_dialogs.h"
#include "util/host/time_zones.h"
#include "util/host/viewport_helpers.h"

int KvGeoLocationCommand::readFromDrawing(KvDbDatabase* db) {
    if (!db) return 0;
    m_db = db;
    // Cleared first, so a command object used again does not keep the id of an earlier drawing.
    m_geoDataId = KvDbObjectId::kNull;
    KvDbObjectId id;
    KvDbObjectPointer<KvDbGeoData> geoData;
    // The id is kept only when the object also opens for read; otherwise the drawing is treated as
    // having none.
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
        // The transformed point holds longitude in x and latitude in y.
        r.setSignedLongitude(lonLatAlt.x);
        r.setSignedLatitude(lonLatAlt.y);
        r.elevation = lonLatAlt.z;
    }
    // A unit of 0 is replaced by 6, so the record does not carry 0 on to writeGeoData.
    r.unit = geoData->horizontalUnits() != 0 ? geoData->horizontalUnits() : 6;
    r.northAngle = geoData->northDirection() * kDegreesPerRadian;
    r.upDirection = geoData->upDirection();
    r.coordinateSystemId = db->geoCoordinateSystemId();
    // Clearing an unsupported id also makes coordinateType 0 below, and that sends reorientMarker
    // to the map dialog instead of the prompts.
    if (!isCoordinateSystemSupported(r.coordinateSystemId)) r.coordinateSystemId.clear();
    r.coordinateType =
        !r.coordinateSystemId.empty() && geoData->coordinateType() == KvDbGeoData::kCoordTypLocal ? 1 : 0;
    return 1;
}

void KvGeoLocationCommand::removeGeoLocation() {
    KvDbDatabase* db = kvdbWorkingDatabase();
    if (!db) return;
    readFromDrawing(db);
    if (m_geoDataId.isNull()) return;
    // A question that cannot be shown answers no.
    if (showTaskDialog(L"Mappix.Remove") != KvTaskDialogButton::kYes) return;
    eraseGeoData();
}

int KvGeoLocationCommand::eraseGeoData() {
    KvGeoDocLockScope lock;
    // Opened before anything else is touched, so a failure returns with the maps, the undo record
    // and the viewports as they were.
    KvDbObjectPointer<KvDbGeoData> geoData(m_geoDataId, KvDb::kForWrite);
    if (!geoData) return 0;
    KvArray<KvDbObjectId> visible;
    // Collected once, so that the undo record and the loop that resets the modes cover the same
    // viewports.
    visibleViewports(visible);
    if (KvApDocument* doc = kvDocManagerPtr()->curDocument()) {
        // Undone, each of these viewports gets the live map of its restored "GEOMAPMODE".
        KvGeoLiveMapUndoRecord record;
        record.state = KvGeoLiveMapUndoRecord::kMapModeChanged;
        record.ids = visible;
        recordLiveMapUndo(record);
        if (KvGeoMapManagerReactor* reactor = KvGeoMapManagerReactor::get()) reactor->removeManagersOf(doc->database());
    }
    geoData->eraseFromDb();
    // Closing completes the erase before the marker is updated and the viewport modes change.
    geoData.close();
    kvedUpdateGeoMarker(true);
    // With a null id, a later writeGeoData creates a new object instead of opening the erased one.
    m_geoDataId = KvDbObjectId::kNull;
    setTimeZoneFromLongitude(0.0);
    for (const KvDbObjectId& id : visible) setGeoMapMode(0, id);
    return 1;
}

void KvGeoLocationCommand::reorientMarker() {
    KvDbDatabase* db = kvdbWorkingDatabase();
    if (!db) return;
    readFromDrawing(db);
    // A cancelled prompt changes only this copy. It also keeps degrees and hemispheres, which
    // setDrawingLocation needs after writeGeoData has converted m_record.
    KvGeoLocationRecord copy = m_record;
    if (copy.coordinateType != 0) {
        if (!promptLocationPoint(copy.designPoint)) return;
        // Asked second because the direction prompt takes the design point just chosen.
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

// Each missing piece ends the update quietly, so a location command still succeeds without a sun.
void KvGeoLocationCommand::updateSun() {
    // The sun belongs to the scene modules; without them there is nothing to turn.
    if (!kvrxServiceIsRegistered(L"SceneUI_Service")) kvrxLoadModule(L"KvSceneUI.pgx", false);
    // Asked again because the load above may have failed.
    if (!kvrxServiceIsRegistered(L"SceneUI_Service")) return;
    auto* linker = dynamic_cast<KvRxDynamicLinker*>(kvrxSysRegistry()->at(L"DynamicLinker"));
    if (!linker) return;
    // Looked up by name at run time, so this module needs no link to the scene module.
    auto activeSunId = reinterpret_cast<KvActiveSunIdFn>(linker->getSymbolAddress(L"SceneUI_Service", "ActiveSunId"));
    if (!activeSunId) return;
    if (!kvrxLoadModule(L"KvSceneOE.odm", false)) return;
    if (!m_db) return;

    KvAxDocLock lock(m_db, KvAxDocLock::kNormal);
    KvDbObjectId sunId;
    activeSunId(sunId, true);
    if (sunId.isNull()) return;
    KvDbObjectPointer<KvDbSun> sun(sunId, KvDb::kForWrite);
    if (!sun) return;
    // The sun's own date and time are read and passed on, so the update works for the moment
    // already set.
    const KvDbDate date = sun->dateTime();
    updateSunFromLocation(m_db, sun.object(), date);
}
