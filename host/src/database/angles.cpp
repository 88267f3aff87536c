// Typed angles: their units, and the base direction and sense of "ANGBASE" and "ANGDIR".

#include <cmath>
#include <cwchar>
#include <cwctype>
#include <optional>

#include "draxel/sysvars.h"
#include "draxel/units.h"
#include "drawing_settings.h"

namespace {

double angleVariable(const wchar_t* name) {
    KvResBuf v;
    if (kvedGetVar(name, &v) != RTNORM) return 0;
    return v.restype == RTREAL ? v.rreal : v.rint;
}

// A plain decimal number at p, with its end; nothing when there is none.
std::optional<double> number(const wchar_t*& p) {
    if (!std::iswdigit(*p) && *p != L'.') return std::nullopt;
    wchar_t* end = nullptr;
    const double v = std::wcstod(p, &end);
    if (end == p || !std::isfinite(v)) return std::nullopt;
    p = end;
    return v;
}

// Degrees, minutes and seconds: "D", "Dd", "DdM'", "DdM'S\"" (a minute or second at 60 or
// more is not one).
std::optional<double> degreesMinutesSeconds(const wchar_t* p) {
    std::optional<double> d = number(p);
    if (!d) return std::nullopt;
    if (!*p) return *d;
    if (*p != L'd' && *p != L'D' && *p != L'\u00B0') return std::nullopt;
    double value = *d;
    if (!*++p) return value;
    std::optional<double> m = number(p);
    if (!m || *m >= 60 || *p != L'\'') return std::nullopt;
    value += *m / 60.0;
    if (!*++p) return value;
    std::optional<double> s = number(p);
    if (!s || *s >= 60 || *p != L'"' || *(p + 1)) return std::nullopt;
    return value + *s / 3600.0;
}

// A number with an optional unit letter after it.
std::optional<double> withSuffix(const wchar_t* p, wchar_t suffix) {
    std::optional<double> v = number(p);
    if (!v) return std::nullopt;
    if (*p && static_cast<wchar_t>(std::towlower(*p)) == suffix) ++p;
    if (*p) return std::nullopt;
    return v;
}

}  // namespace

double draxel_host::typedAngleToDirection(double typedRadians) {
    const double base = angleVariable(L"ANGBASE");
    return base + (angleVariable(L"ANGDIR") != 0 ? -typedRadians : typedRadians);
}

double draxel_host::directionToTypedAngle(double directionRadians) {
    const double relative = directionRadians - angleVariable(L"ANGBASE");
    return angleVariable(L"ANGDIR") != 0 ? -relative : relative;
}

int kvdbRawAngToF(const wchar_t* text, int unit, double* value) {
    if (!text || !value) return RTERROR;
    if (unit == -1) unit = static_cast<int>(angleVariable(L"AUNITS"));
    std::wstring t(text);
    size_t b = t.find_first_not_of(L" \t");
    if (b == std::wstring::npos) return RTERROR;
    t = t.substr(b, t.find_last_not_of(L" \t") - b + 1);
    // "<<" asks for the angle as typed, without the drawing's base and sense; "<" is the plain
    // angle override.
    bool raw = false;
    if (t.rfind(L"<<", 0) == 0) {
        raw = true;
        t.erase(0, 2);
    } else if (t.rfind(L"<", 0) == 0) {
        t.erase(0, 1);
    }
    b = t.find_first_not_of(L" \t");
    if (b == std::wstring::npos) return RTERROR;
    t.erase(0, b);
    double sign = 1;
    if (t[0] == L'-' || t[0] == L'+') {
        sign = t[0] == L'-' ? -1 : 1;
        t.erase(0, 1);
    }
    std::optional<double> radians;
    switch (unit) {
        // Decimal degrees also take degrees, minutes and seconds, as the command line does.
        case 0:
        case 1:
            if (auto d = degreesMinutesSeconds(t.c_str())) radians = *d * M_PI / 180.0;
            break;
        case 2:
            if (auto g = withSuffix(t.c_str(), L'g')) radians = *g * M_PI / 200.0;
            break;
        case 3: radians = withSuffix(t.c_str(), L'r'); break;
        default: return RTERROR;
    }
    if (!radians) return RTERROR;
    *value = raw ? sign * *radians : draxel_host::typedAngleToDirection(sign * *radians);
    return RTNORM;
}
