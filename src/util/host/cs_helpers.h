#pragma once
// Questions the module asks about the drawing's geographic coordinate system and units: does
// the drawing have one, may live maps use it, which unit to propose, the meridian radius.

#include <memory>

#include "draxel/db.h"
#include "draxel/geo_cs.h"
#include "draxel/geo_data.h"
#include "draxel/kv_core.h"

// Opens the current document's geographic data object for read; false when there is none.
bool openCurrentGeoData(KvDbObjectPointer<KvDbGeoData>& geoData);

// True when the current drawing has a geographic data object (its coordinate-system text
// may be empty).
bool hasGeoCoordinateSystem();

// True when the current drawing's coordinate system may carry live maps.
bool isCurrentCoordinateSystemSupported();

// Live maps need a projected system whose area of use transforms from longitude/latitude.
bool isCoordinateSystemSupported(const KvString& csId);

// True when the inset corners of the system's geodetic extents (latitudes clamped to the
// web map's range) transform from "LL84" into it. A null system answers false.
bool canTransformExtentsToLL84(const KvDbGeoCoordinateSystem* cs);

// The clamp and inset that canTransformExtentsToLL84 applies: the lower-left and upper-right
// corners of the usable lon/lat box, z 0.
void insetGeodeticExtents(const KvDbGeoExtents& extents, KvGePoint3d& lowerLeft, KvGePoint3d& upperRight);

// Creates the coordinate system of open geographic data. On success the new object replaces
// (and deletes) the one held in cs; on failure cs is left as it was.
bool getGeoDataCoordinateSystem(const KvDbGeoData* geoData, std::unique_ptr<KvDbGeoCoordinateSystem>& cs);

// Meridian radius of curvature in metres at a latitude in radians, on the system's ellipsoid
// or, when the system (may be null) has none, on WGS 84.
double meridianRadiusOfCurvature(const KvDbGeoCoordinateSystem* cs, double latitude);

// The drawing-unit code the location dialog proposes, given the codes it accepts.
int effectiveHorizontalUnits(const KvArray<int>& acceptable);
