/*
 * Truncates whole degrees, then whole minutes, off the magnitude, leaves the rest as seconds, and
 * repairs a remainder that rounding left at 60.
 */
#include "util/text/dms.h"

#include <cmath>
#include <limits>

bool degreesToDms(double angle, int& degrees, int& minutes, double& seconds) {
    double a = std::fabs(angle);
    // The carry may add one degree, which must still fit.
    if (!(a < static_cast<double>(std::numeric_limits<int>::max()))) return false;
    degrees = static_cast<int>(a);
    minutes = static_cast<int>((a - degrees) * 60.0);
    seconds = (a - degrees - minutes / 60.0) * 3600.0;
    // A remainder of 59.9999999 after 1 degree 59 minutes becomes 0 seconds and 60 minutes, which
    // then carries to 2 degrees 0 minutes.
    if (std::fabs(seconds - 60.0) < 1e-6) {
        seconds = 0.0;
        ++minutes;
        if (minutes == 60) {
            minutes = 0;
            ++degrees;
        }
    }
    return true;
}
