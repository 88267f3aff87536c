#pragma once
// The kind of online map a viewport shows: 0 no map, 1 aerial, 2 road, 3 hybrid. The host's
// map-image objects carry the same enumeration, so it is the host's type.

#include "draxel/geo_map_types.h"
