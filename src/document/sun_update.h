#pragma once
// The sun update: the drawing's active sun turned to where the sun stands at the drawing's
// location at the sun's own date and time, and the compact ephemeris behind it.
//
// Angles are radians, distances astronomical units, times Julian days. Longitudes inside the
// ephemeris are west longitudes (the drawing's longitude negated); azimuths run from north
// through east.

#include <array>

#include "draxel/db.h"
#include "draxel/ge.h"
#include "draxel/sun.h"

using KvGeoMatrix3 = std::array<std::array<double, 3>, 3>;

struct KvGeoOrbitState {
    KvGeVector3d position;  // heliocentric ecliptic, AU
    KvGeVector3d velocity;  // AU per day
};

// Julian day at 0 h of a proleptic Gregorian date.
double julianDay(int month, int day, int year);
// Heliocentric ecliptic position and velocity of the Earth-Moon barycentre.
KvGeoOrbitState earthOrbitState(double jd);
// Precession from the standard epoch to the date.
KvGeoMatrix3 precessionMatrix(double jd);
void applyNutation(double& rightAscension, double& declination, double jd);
// Sidereal angle at the date's 0 h Julian day plus the day fraction.
double siderealAngle(double jd, double dayFraction);
void equatorialToHorizontal(double rightAscension, double declination, double westLongitude, double latitude,
                            double jd, double dayFraction, double& altitude, double& azimuth);
// Apparent topocentric right ascension and declination of the sun, after nutation.
void apparentSunEquatorial(double jd, double dayFraction, double latitude, double westLongitude,
                           double& rightAscension, double& declination);
// The hour of universal time may be fractional, below 0 or above 23.
void computeSunPosition(int month, int day, int year, double hour, int minute, int second, double latitude,
                        double westLongitude, double& altitude, double& azimuth);

// The direction towards the sun in drawing coordinates, the drawing's north turned by its
// north direction (radians, from +Y towards +X). Azimuth in [0, 2pi) or (-pi, pi].
KvGeVector3d sunDirectionInDrawing(double altitude, double azimuth, double northDirection);

// 0 done; 3 no database; else the status of the time-zone query. Azimuth in (-pi, pi].
int computeSunDirection(KvDbDatabase* db, const KvDbDate& date, bool daylightSaving, double& altitude,
                        double& azimuth, KvGeVector3d& direction);
// The sun open for write. 0 done; 3 no database, no sun, or a sun of another database; else
// the status of the time-zone query (the sun then keeps its position).
int updateSunFromLocation(KvDbDatabase* db, KvDbSun* sun, const KvDbDate& date);
