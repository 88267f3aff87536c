#pragma once
// What counts as a place on the earth: latitude in [-90, 90], longitude in [-180, 180], both
// finite; an elevation must be finite. Files, the map page and typed values are held to it.

#include <cmath>

inline bool isGeographicPoint(double latitude, double longitude) {
    return std::isfinite(latitude) && std::isfinite(longitude) && latitude >= -90.0 && latitude <= 90.0 &&
           longitude >= -180.0 && longitude <= 180.0;
}

inline bool isFiniteElevation(double elevation) { return std::isfinite(elevation); }
