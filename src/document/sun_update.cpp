/*
 * Works out where the sun stands for a drawing's place, date and time zone, and stores the result
 * in its sun object. updateSunFromLocation calls computeSunDirection, which turns local time into
 * universal time and has computeSunPosition find altitude and azimuth. That goes from the Earth's
 * orbit to the sun's apparent equatorial direction and on to the observer's horizon. Angles are
 * radians throughout the calculation and degrees at the database and the sun object. Longitude
 * counts positive to the west, so the database's value is negated on the way in.
 */
#include "document/sun_update.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "util/text/angles.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kObliquity = 0.4090928022830742;  // 23.439291 degrees
constexpr double kEarthRadiusAu = 4.263475935828877e-5;
constexpr double kEarthRotation = 6.300388103063966;  // radians per day
constexpr double kLightSpeedAuPerDay = 173.1421288;
constexpr double kBarycentreOffset = 3.12e-5;  // AU
constexpr double kMoonRate = 0.22997155878132977;  // radians per day
constexpr double kEpochJ2000 = 2451545.0;

// The epoch is a Julian day, the semi-major axis is in AU, and the angles are in degrees, with
// dailyMotion in degrees per day; earthOrbitState converts them.
struct OrbitalElements {
    double epoch, perihelion, dailyMotion, meanLongitude, inclination, node, semiMajorAxis, eccentricity;
};

constexpr OrbitalElements kElements1{2447920.5, 102.9026, 0.9856049, 128.12283, 0.00132, 352.4, 1.0000029, 0.0167006};
constexpr OrbitalElements kElements2{2448120.5, 103.0005, 0.9856094, 325.24544, 0.00126, 353.7, 0.9999998, 0.0166744};

// atan(y / x) brought into [0, 2pi) by quadrant, as atan2 does it: finite also when both are 0
// (the sun at the zenith, a direction along the pole).
double fullCircleAngle(double y, double x) {
    double a = std::atan2(y, x);
    return a < 0 ? a + 2 * kPi : a;
}

// Rounding can push sin of an angle a hair past 1 at the zenith.
double safeAsin(double v) { return std::asin(std::clamp(v, -1.0, 1.0)); }

// Counts the days in the years 1 to y, with y itself included, by the Gregorian leap rule. The
// difference between two neighbouring years is therefore the later year's length: 1461 - 1095 =
// 366 for year 4.
long daysBeforeYear(long y) { return 365 * y + y / 4 - y / 100 + y / 400; }

KvGeVector3d eclipticFromEquatorial(const KvGeVector3d& v) {
    const double c = std::cos(kObliquity), s = std::sin(kObliquity);
    return {v.x, c * v.y + s * v.z, -s * v.y + c * v.z};
}

// The same rotation about the X axis turned the other way, so it undoes eclipticFromEquatorial.
KvGeVector3d equatorialFromEcliptic(const KvGeVector3d& v) {
    const double c = std::cos(kObliquity), s = std::sin(kObliquity);
    return {v.x, c * v.y - s * v.z, s * v.y + c * v.z};
}

KvGeVector3d add(const KvGeVector3d& a, const KvGeVector3d& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

}  // namespace

// Gives the Julian day at 0h, hence the .5. For 1 January 2000 the earlier years hold 730119 days,
// and 1721424.5 + 730119 + 0 + 1 = 2451544.5. The month is held to 1 to 12, while the day is added
// as it is, so day 0 means the day before the first.
double julianDay(int month, int day, int year) {
    static const int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const bool leap = daysBeforeYear(year) - daysBeforeYear(year - 1) == 366;
    const int m = std::clamp(month, 1, 12);
    const int before = kDaysBefore[m - 1] + (leap && m > 2 ? 1 : 0);
    return 1721424.5 + static_cast<double>(daysBeforeYear(year - 1)) + before + day;
}

// Gives the heliocentric position in AU and the velocity in AU per day, both in ecliptic axes.
KvGeoOrbitState earthOrbitState(double jd) {
    // The switch lies halfway between the two epochs, 2447920.5 and 2448120.5, so each set serves
    // the days nearer to its own epoch.
    const OrbitalElements& el = jd <= kElements1.epoch + 100 ? kElements1 : kElements2;
    const double perihelion = el.perihelion * kRadiansPerDegree, n = el.dailyMotion * kRadiansPerDegree;
    const double L0 = el.meanLongitude * kRadiansPerDegree, inc = el.inclination * kRadiansPerDegree, node = el.node * kRadiansPerDegree;
    const double a = el.semiMajorAxis, e = el.eccentricity;

    // Mean anomaly, the mean longitude counted from perihelion. At the first set's epoch it is
    // 128.12283 - 102.9026 = 25.22023 degrees. It is not reduced to one turn, as it goes only into
    // periodic functions.
    const double M = n * (jd - el.epoch) + L0 - perihelion;
    double E = M;
    // Newton's steps for Kepler's equation E - e sin E = M. The eccentricity is near 0.017, so the
    // divisor stays close to 1 and four steps from E = M are ample.
    for (int i = 0; i < 4; ++i) E += (M + e * std::sin(E) - E) / (1 - e * std::cos(E));

    const double q = std::sqrt((1 + e) / (1 - e));
    const double t = q * std::tan(E / 2);
    const double nu = 2 * std::atan(t);
    const double Edot = n / (1 - e * std::cos(E));
    const double cosHalfE = std::cos(E / 2);
    // The time derivative of nu = 2 atan(q tan(E/2)) by the chain rule; it feeds both the radial
    // and the transverse part of the velocity.
    const double nuDot = Edot * q / (t * t + 1) / (cosHalfE * cosHalfE);

    const double p = a * (1 - e * e);
    const double denom = 1 + e * std::cos(nu);
    const double R = p / denom;
    const double Rdot = p * e * std::sin(nu) / (denom * denom) * nuDot;
    // The perihelion is given as a longitude, so subtracting the node leaves the angle from the
    // node along the orbit, which the rotation below needs.
    const double u = nu + perihelion - node;

    const double cO = std::cos(node), sO = std::sin(node), ci = std::cos(inc), si = std::sin(inc);
    const double cu = std::cos(u), su = std::sin(u);
    KvGeoOrbitState s;
    s.position = {R * (cO * cu - ci * su * sO), R * (ci * su * cO + sO * cu), R * su * si};
    // Each component is the derivative of the matching position term: a radial part with Rdot and
    // a transverse part with R * nuDot. A change to one of the position formulas has to be carried
    // over here.
    s.velocity = {s.position.x / R * Rdot - (ci * cu * sO + cO * su) * R * nuDot,
                  s.position.y / R * Rdot - (sO * su - ci * cu * cO) * R * nuDot,
                  R * cu * si * nuDot + su * Rdot * si};
    return s;
}

// Rotates equatorial vectors from the J2000 axes to those of the date. The three angles are
// polynomials in Julian centuries, in degrees before the conversion; at J2000 itself T is 0 and
// the matrix is the identity.
KvGeoMatrix3 precessionMatrix(double jd) {
    const double T = (jd - kEpochJ2000) / 36525;
    const double zeta = ((0.0000050 * T + 0.0000839) * T + 0.6406161) * T * kRadiansPerDegree;
    const double z = ((0.0000051 * T + 0.0003041) * T + 0.6406161) * T * kRadiansPerDegree;
    const double theta = ((-0.0000116 * T - 0.0001185) * T + 0.556753) * T * kRadiansPerDegree;
    const double cZ = std::cos(zeta), sZ = std::sin(zeta), cz = std::cos(z), sz = std::sin(z);
    const double cT = std::cos(theta), sT = std::sin(theta);
    return {{{cZ * cT * cz - sZ * sz, -sZ * cT * cz - cZ * sz, -sT * cz},
             {cZ * cT * sz + sZ * cz, -sZ * cT * sz + cZ * cz, -sT * sz},
             {cZ * sT, -sZ * sT, cT}}};
}

void applyNutation(double& rightAscension, double& declination, double jd) {
    const double D = jd - 2447891.5;
    const double omega = (318.5 - 0.053 * D) * kRadiansPerDegree, L = (198.8 + 1.971 * D) * kRadiansPerDegree;
    const double dPsi = -0.0048 * std::sin(omega) - 0.0004 * std::sin(L);
    const double dEps = 0.0026 * std::cos(omega) + 0.0002 * std::cos(L);
    // Both corrections start from the uncorrected angles, so these are copied before the
    // parameters are overwritten.
    const double a = rightAscension, d = declination;
    const double ce = std::cos(kObliquity), se = std::sin(kObliquity);
    const double ra = a + ((ce + se * std::sin(a) * std::tan(d)) * dPsi - std::tan(d) * std::cos(a) * dEps) * kRadiansPerDegree;
    declination = d + (se * std::cos(a) * dPsi + std::sin(a) * dEps) * kRadiansPerDegree;
    // The corrected angle may fall just outside one turn; going through its sine and cosine brings
    // it back into [0, 2pi).
    rightAscension = fullCircleAngle(std::sin(ra), std::cos(ra));
}

double siderealAngle(double jd, double dayFraction) {
    // The bracket is Greenwich sidereal time in hours, and 15 degrees make an hour. The jd passed
    // in already contains dayFraction, so it is taken out to get 0h and then added at the faster
    // sidereal rate. The result is not reduced to one turn.
    return 15 * (6.6265313 + 0.0657098243 * (jd - dayFraction - 2447891.5) + 24.06570984 * dayFraction) * kRadiansPerDegree;
}

void equatorialToHorizontal(double rightAscension, double declination, double westLongitude, double latitude,
                            double jd, double dayFraction, double& altitude, double& azimuth) {
    // The hour angle, zero when the sun is on the meridian and growing westwards.
    const double H = siderealAngle(jd, dayFraction) - westLongitude - rightAscension;
    const double sp = std::sin(latitude), cp = std::cos(latitude), sd = std::sin(declination), cd = std::cos(declination);
    altitude = safeAsin(sp * sd + cp * cd * std::cos(H));
    const double east = -cd * std::sin(H);
    const double north = cp * sd - sp * cd * std::cos(H);
    // Counted from north through east. At latitude 50 degrees with declination 0 and H = 0, the
    // altitude is 40 degrees, north is negative and east is zero, so the azimuth is pi, due south.
    azimuth = fullCircleAngle(east, north);
}

void apparentSunEquatorial(double jd, double dayFraction, double latitude, double westLongitude,
                           double& rightAscension, double& declination) {
    KvGeoOrbitState s = earthOrbitState(jd);
    KvGeVector3d r = s.position, v = s.velocity;

    // From the Earth-Moon barycentre to the Earth's centre.
    const double T = (jd - kEpochJ2000) / 36525;
    const double Lm = (218.0 + 481268.0 * T) * kRadiansPerDegree;
    // The Earth's centre lies on the side of the barycentre away from the moon, hence the minus
    // signs. The velocity lines below are the time derivatives of these two.
    r.x -= kBarycentreOffset * std::cos(Lm);
    r.y -= kBarycentreOffset * std::sin(Lm);
    v.x += kBarycentreOffset * kMoonRate * std::sin(Lm);
    v.y -= kBarycentreOffset * kMoonRate * std::cos(Lm);

    // The observer on the rotating Earth.
    const double theta = siderealAngle(jd, dayFraction) - westLongitude;
    const double rc = kEarthRadiusAu * std::cos(latitude);
    // The observer's offset is built in equatorial axes, where the rotation is about Z, and has to
    // be turned into ecliptic axes before it can be added to the orbit vectors.
    r = add(r, eclipticFromEquatorial({rc * std::cos(theta), rc * std::sin(theta), kEarthRadiusAu * std::sin(latitude)}));
    v = add(v, eclipticFromEquatorial({-kEarthRotation * rc * std::sin(theta), kEarthRotation * rc * std::cos(theta), 0}));

    // Light time in days: at 1 AU it is 1 / 173.1421288 = 0.005776, about 499 seconds.
    const double tau = r.length() / kLightSpeedAuPerDay;
    r = equatorialFromEcliptic(r);
    v = equatorialFromEcliptic(v);

    // Towards the sun, aberration by light time included, precessed to the date.
    const KvGeVector3d w{tau * v.x - r.x, tau * v.y - r.y, tau * v.z - r.z};
    const KvGeoMatrix3 P = precessionMatrix(jd);
    const KvGeVector3d d{P[0][0] * w.x + P[0][1] * w.y + P[0][2] * w.z, P[1][0] * w.x + P[1][1] * w.y + P[1][2] * w.z,
                         P[2][0] * w.x + P[2][1] * w.y + P[2][2] * w.z};

    declination = safeAsin(d.z / d.length());
    rightAscension = fullCircleAngle(d.y, d.x);
    applyNutation(rightAscension, declination, jd);
}

void computeSunPosition(int month, int day, int year, double hour, int minute, int second, double latitude,
                        double westLongitude, double& altitude, double& azimuth) {
    // The hour may be negative or fractional after the time-zone shift. Hour 3 less an offset of
    // 5.5 is -2.5, which makes f about -0.104 and carries jd into the previous day without any
    // change to the date.
    const double f = (hour + minute / 60.0 + second / 3600.0) / 24;
    const double jd = julianDay(month, day, year) + f;
    double ra = 0, dec = 0;
    apparentSunEquatorial(jd, f, latitude, westLongitude, ra, dec);
    equatorialToHorizontal(ra, dec, westLongitude, latitude, jd, f, altitude, azimuth);
}

// Turns a compass azimuth, clockwise from north, into an angle counter-clockwise from the X axis.
// With northDirection 0, azimuth 0 gives +Y and azimuth pi/2 gives +X. The result has unit length.
KvGeVector3d sunDirectionInDrawing(double altitude, double azimuth, double northDirection) {
    double n = -northDirection;
    if (std::fabs(n) > kPi) n += n < 0 ? 2 * kPi : -2 * kPi;
    const double a = kPi / 2 - (azimuth - n);
    return {std::cos(altitude) * std::cos(a), std::cos(altitude) * std::sin(a), std::sin(altitude)};
}

int computeSunDirection(KvDbDatabase* db, const KvDbDate& date, bool daylightSaving, double& altitude,
                        double& azimuth, KvGeVector3d& direction) {
    if (!db) return Drxl::eInvalidInput;
    const double latitude = db->latitude() * kRadiansPerDegree;
    const double westLongitude = -(db->longitude() * kRadiansPerDegree);

    double offset = 0;
    KvString description;
    Drxl::ErrorStatus es = KvDbDatabase::getTimeZoneInfo(db->timeZone(), offset, description);
    if (es != Drxl::eOk) return es;
    // Offsets are hours ahead of universal time, and daylight saving puts the clock one further.
    // At 10:00 with offset -5 it becomes -4, and 10 - (-4) gives 14:00 universal time.
    if (daylightSaving) offset += 1;

    computeSunPosition(date.month(), date.day(), date.year(), date.hour() - offset, date.minute(), date.second(),
                       latitude, westLongitude, altitude, azimuth);
    // Brings the azimuth from [0, 2pi) into (-pi, pi], so 270 degrees is handed on as -90.
    if (azimuth > kPi) azimuth -= 2 * kPi;
    direction = sunDirectionInDrawing(altitude, azimuth, db->northDirection());
    return Drxl::eOk;
}

// The sun must belong to the given database, since the place and time zone come from there. When
// the calculation fails, its status is returned with the angles and direction unchanged, but a new
// date is already stored.
int updateSunFromLocation(KvDbDatabase* db, KvDbSun* sun, const KvDbDate& date) {
    if (!db || !sun || sun->database() != db) return Drxl::eInvalidInput;
    if (!(date == sun->dateTime())) sun->setDateTime(date);

    double altitude = 0, azimuth = 0;
    KvGeVector3d direction{0, 0, 1};
    int status = computeSunDirection(db, sun->dateTime(), sun->isDayLightSavingsOn(), altitude, azimuth, direction);
    if (status != 0) return status;

    // An angle the sun object refuses is replaced by 0, and the update still goes on and reports
    // success.
    if (sun->setAltitude(altitude * kDegreesPerRadian) != Drxl::eOk) sun->setAltitude(0);
    if (sun->setAzimuth(azimuth * kDegreesPerRadian) != Drxl::eOk) sun->setAzimuth(0);
    sun->setSunDirection(direction);
    return 0;
}
