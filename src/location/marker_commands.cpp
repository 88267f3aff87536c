#include "location/marker_commands.h"

// Not built yet: the GEOMARKPOSITION body.
void selectMarkerPosition() {}

// Not built yet: the GEOMARKLATLONG body.
void markLatLong() {}

// Not built yet: the GEOMARKME body.
void markCurrentLocation() {}

// Not built yet: the GEOMARKPOINT body.
void markPoint() {}
