#include "location/live_map_commands.h"

// Not built yet: the GEOMAP body.
void selectLiveMapType() {}

// Not built yet: the GEOLOCATEME body.
void toggleShowLocation() {}

// Not built yet: switching a viewport's live map.
void setViewportLiveMapType(KvGeoMapType, KvViewport*) {}
