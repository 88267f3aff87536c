#pragma once
// Gives the current drawing a geographic data object through the host, as the location
// writer would.

#include "draxel/geo_data.h"

namespace mappix_test {

struct GeoDataSpec {
    KvString coordinateSystem;  // id; empty for none
    double longitude = 2.2945, latitude = 48.8584, altitude = 0;  // of the design point
    KvGePoint3d designPoint{100, 200, 0};
    int horizontalUnits = 6;
    int coordinateType = KvDbGeoData::kCoordTypLocal;
    KvGePoint2d northVector{0, 1};
};

// Posts the object to the working database and closes it; answers its id (null on failure).
KvDbObjectId addGeoData(const GeoDataSpec& spec);

}  // namespace mappix_test
