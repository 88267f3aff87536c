#pragma once
// Map kinds shared by the host's map-image objects and the module's live map.

#include <cstdint>

enum KvGeoMapType : int32_t {
    kOff = 0,     // no live map
    kAerial = 1,  // aerial imagery
    kRoad = 2,    // road map
    kHybrid = 3,  // aerial imagery with labels
};

// Resolution of a captured map image relative to the level of detail it was taken at.
enum KvGeoMapResolution : int32_t {
    kResolutionCoarse = -1,
    kResolutionOptimal = 0,
    kResolutionFine = 1,
    kResolutionFiner = 2,
};
