// The names of the drawing-unit codes.

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <cwctype>
#include <numbers>
#include <string>

#include "draxel/db.h"
#include "draxel/units.h"

namespace {

// The index is the unit code, so the order is fixed: 0 is "Unitless", 4 "Millimeters" and 24 "US
// Survey Mile".
const wchar_t* const kUnitNames[] = {
    L"Unitless",    L"Inches",     L"Feet",       L"Miles",           L"Millimeters",    L"Centimeters",
    L"Meters",      L"Kilometers", L"Microinches", L"Mils",           L"Yards",          L"Angstroms",
    L"Nanometers",  L"Microns",    L"Decimeters", L"Dekameters",      L"Hectometers",    L"Gigameters",
    L"Astronomical Units", L"Light Years", L"Parsecs", L"US Survey Feet", L"US Survey Inch", L"US Survey Yard",
    L"US Survey Mile",
};

}  // namespace

int kvedGetUnitsValueString(int unitCode, wchar_t* buffer, int size) {
    if (!buffer || size <= 0) return RTERROR;
    // Emptied first, so a bad code or a short buffer leaves an empty string.
    buffer[0] = 0;
    if (unitCode < 0 || unitCode >= static_cast<int>(std::size(kUnitNames))) return RTERROR;
    const wchar_t* name = kUnitNames[unitCode];
    const int len = static_cast<int>(std::wcslen(name));
    // A name is never cut short: "Meters" has 6 characters and needs a size of 7, as the
    // terminator counts.
    if (len >= size) return RTERROR;
    std::wmemcpy(buffer, name, static_cast<size_t>(len) + 1);
    return RTNORM;
}
