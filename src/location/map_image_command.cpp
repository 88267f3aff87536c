#include "location/map_image_command.h"

// Not built yet: the GEOMAPIMAGE body.
void createMapImage() {}
