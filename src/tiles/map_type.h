#pragma once
// The kind of online map a viewport shows.

#include <cstdint>

enum KvGeoMapType : int32_t {
    kOff = 0,     // no live map
    kAerial = 1,  // aerial imagery
    kRoad = 2,    // road map
    kHybrid = 3,  // aerial imagery with labels
};
