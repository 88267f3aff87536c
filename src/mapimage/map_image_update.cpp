#include "mapimage/map_image_update.h"

// Not built yet: the map-image update body.
void KvGeoMapImageUpdateCmd::execute(bool) {}
