#pragma once
// Gives the current drawing a geographic data object through the host, as the location
// writer would.

#include "draxel_testing/geo_location.h"

namespace mappix_test {

using GeoDataSpec = draxel_testing::GeoDataSpec;
using draxel_testing::addGeoData;

}  // namespace mappix_test
