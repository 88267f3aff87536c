#pragma once
// Testing API of a drawing's location: writes the geographic data object straight through
// the host, as the module's location writer would, for tests and sessions that need a drawing
// on the earth before (or without) the module's own commands.

#include "draxel/geo_data.h"

namespace draxel_testing {

struct GeoDataSpec {
    KvString coordinateSystem;  // id; empty for none
    double longitude = 2.2945, latitude = 48.8584, altitude = 0;  // of the design point
    KvGePoint3d designPoint{100, 200, 0};
    int horizontalUnits = 6;
    int coordinateType = KvDbGeoData::kCoordTypLocal;
    KvGePoint2d northVector{0, 1};
};

// Posts a geographic data object to the working database and closes it; answers its id
// (null on failure: no drawing, an unknown system, a point the system cannot hold, or a
// drawing that already has one).
DRAXEL_API KvDbObjectId addGeoData(const GeoDataSpec& spec);

// The projected system a place falls in: its UTM zone on WGS 84 ("EPSG:326zz" north of the
// equator, "EPSG:327zz" south of it), the polar stereographic systems beyond the UTM band.
DRAXEL_API KvString defaultCoordinateSystem(double latitude, double longitude);

// Gives the current drawing the location: the design point at the origin lies at the
// latitude and longitude (degrees), north up, in the system (the default one of the place
// when empty) with the drawing's insertion units; the drawing's latitude and longitude are
// set too. A location the drawing had is replaced. eInvalidInput for a latitude or longitude
// out of range, eNoDatabase without a drawing, eInvalidCoordinateSystem for a system the
// catalogue does not hold or that cannot hold the place.
DRAXEL_API Drxl::ErrorStatus geolocate(double latitude, double longitude, const KvString& system = L"",
                                       KvDbObjectId* id = nullptr);

}  // namespace draxel_testing
