#pragma once
// GEOMAP and GEOLOCATEME.

#include "draxel/viewport.h"
#include "tiles/core/map_type.h"

// GEOMAP: chooses the live map shown in the current viewport.
void selectLiveMapType();
// GEOLOCATEME: shows or hides the computer's current position.
void toggleShowLocation();

// Switches the viewport's live map to the type (kOff removes it) and sets its "GEOMAPMODE";
// nothing without a viewport.
void setViewportLiveMapType(KvGeoMapType type, KvViewport* viewport);
