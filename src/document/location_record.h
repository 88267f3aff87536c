#pragma once
// A geographic location as the location commands, the map dialog and the KML reader pass
// it around.

#include <cstdint>

#include "draxel/ge.h"
#include "draxel/kv_core.h"

struct KvGeoLocationRecord {
    enum Hemisphere : int32_t { kNorth = 0, kSouth = 1, kWest = 2, kEast = 3 };

    double latitude = 0;   // degrees, magnitude only
    double longitude = 0;  // degrees, magnitude only
    int32_t northSouth = kNorth;
    int32_t eastWest = kEast;
    KvGePoint3d designPoint;  // world point of the drawing that lies at the location
    double elevation = 0;
    double northAngle = 0;  // degrees from the drawing's Y axis to north, towards +X
    bool fromFile = false;
    bool hasGeoData = false;
    KvGeVector3d upDirection{0, 0, 1};
    KvString coordinateSystemId;  // usable for live maps, or empty
    uint8_t coordinateType = 0;   // 1: tied to the coordinate system
    int32_t unit = 0;             // host drawing-unit code
    bool onlineMapsUsable = true;

    double signedLatitude() const { return northSouth == kSouth ? -latitude : latitude; }
    double signedLongitude() const { return eastWest == kWest ? -longitude : longitude; }
    // Stores magnitude and hemisphere code of signed degrees.
    void setSignedLatitude(double degrees);
    void setSignedLongitude(double degrees);
};
