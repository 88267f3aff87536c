// Geographic positions as the host writes them for the user.

#include "draxel/geo_format.h"

#include <cmath>
#include <cwchar>

#include "draxel/editor.h"

namespace {

// Degrees, minutes and seconds to a hundredth, the rounding carried into the minutes and
// degrees so that no "60" shows.
KvString dms(double angle, wchar_t positive, wchar_t negative) {
    const double a = std::fabs(angle);
    long hundredths = std::lround(a * 360000.0);
    const long degrees = hundredths / 360000;
    hundredths %= 360000;
    const long minutes = hundredths / 6000;
    hundredths %= 6000;
    wchar_t buf[64];
    std::swprintf(buf, 64, L"%ld\u00b0%ld'%ld.%02ld\" %lc", degrees, minutes, hundredths / 100, hundredths % 100,
                  angle < 0 && degrees + minutes + hundredths > 0 ? negative : positive);
    return buf;
}

KvString metres(double value) {
    wchar_t buf[64];
    std::swprintf(buf, 64, L"%.2f", value);
    KvString text = buf;
    // Trailing zeros of the fraction say nothing.
    while (!text.empty() && text.back() == L'0') text.pop_back();
    if (!text.empty() && text.back() == L'.') text.pop_back();
    if (text == L"-0") text = L"0";
    return text + L" m";
}

}  // namespace

int kvedFormatLonLatAlt(const KvGePoint3d& p, KvString& longitude, KvString& latitude, KvString& altitude) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z) || std::fabs(p.x) > 180 ||
        std::fabs(p.y) > 90)
        return RTERROR;
    longitude = dms(p.x, L'E', L'W');
    latitude = dms(p.y, L'N', L'S');
    altitude = metres(p.z);
    return RTNORM;
}
