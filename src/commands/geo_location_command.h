#pragma once
// The object a location command runs on: the drawing it works in and the location read from
// it.

#include "draxel/db.h"
#include "draxel/host_app.h"
#include "draxel/viewport.h"
#include "document/location_record.h"
#include "tiles/core/map_type.h"

// The live map a name of the map dialog's map types switches on: "Aerial" (or "birdseye"),
// "Road", "Hybrid", letter case aside; kOff for any other name.
KvGeoMapType dialogMapType(const KvString& name);

// Module string shown when writeGeoData fails: the drawing keeps its location.
constexpr unsigned kLocationNotWritten = 2587;

class KvGeoLocationCommand {
public:
    KvGeoLocationCommand() = default;
    virtual ~KvGeoLocationCommand() = default;
    KvGeoLocationCommand(const KvGeoLocationCommand&) = delete;
    KvGeoLocationCommand& operator=(const KvGeoLocationCommand&) = delete;

    // Reads the drawing's location into the record: from its geographic data object when it
    // has one, else from its latitude, longitude and north direction. 1 when a database was
    // given, 0 for none.
    int readFromDrawing(KvDbDatabase* db);

    // Writes the location into the drawing's geographic data object, creating it when the
    // drawing has none. 1 written; 0 (drawing unchanged) when the object cannot be created or
    // opened, or the record's coordinate system cannot be created or take the location.
    int writeGeoData(const KvGeoLocationRecord& record);
    // Sets the drawing's latitude, longitude and north direction and redraws its geographic
    // marker. 1 written; 0 without a database or a record.
    int setDrawingLocation(const KvGeoLocationRecord* record);
    // Turns the drawing's active sun to the drawing's location.
    void updateSun();

    // GEOGRAPHICLOCATION; askSource offers the Map/File choice first. parent (may be none)
    // owns the file dialog. 1 when a location was written, else 0 (the drawing unchanged).
    int setGeoLocation(KvWindowHandle parent, bool askSource);
    // Runs the map dialog on the record, then asks for the location point and the north
    // direction and writes the location. 1 when all of it was given and written, else 0.
    int runMapDialog(KvWindowHandle parent);
    // GEOREMOVE: after the user's yes, eraseGeoData.
    void removeGeoLocation();
    // Erases the drawing's geographic data object: every live map of the drawing goes, the
    // visible viewports' "GEOMAPMODE" becomes 0 and the time zone that of longitude 0, with an
    // undo record that brings the viewports' maps back. 1 done; 0 (nothing changed) when the
    // object cannot be opened for write.
    int eraseGeoData();
    // GEOREORIENTMARKER.
    void reorientMarker();

    KvDbDatabase* database() const { return m_db; }
    KvDbObjectId geoDataId() const { return m_geoDataId; }
    KvGeoLocationRecord& record() { return m_record; }
    const KvGeoLocationRecord& record() const { return m_record; }

protected:
    // Switches the viewport's live map to the type (a first location's map).
    virtual void switchLiveMap(KvGeoMapType type, KvViewport* viewport);

private:
    KvDbDatabase* m_db = nullptr;
    KvDbObjectId m_geoDataId;
    KvGeoLocationRecord m_record;
};
