/*
 * Splits signed degrees into magnitude and hemisphere code: latitude -33.5 becomes 33.5 with
 * kSouth, and zero counts as north and east.
 */
#include "document/location_record.h"

#include <cmath>

void KvGeoLocationRecord::setSignedLatitude(double degrees) {
    latitude = std::fabs(degrees);
    northSouth = degrees < 0 ? kSouth : kNorth;
}

void KvGeoLocationRecord::setSignedLongitude(double degrees) {
    longitude = std::fabs(degrees);
    eastWest = degrees >= 0 ? kEast : kWest;
}
