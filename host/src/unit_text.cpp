// Angle and distance texts read the way the command line reads them, and unit names.

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <cwctype>
#include <numbers>
#include <string>

#include "draxel/db.h"
#include "draxel/units.h"

namespace {

std::wstring trimmed(const wchar_t* s) {
    std::wstring t = s ? s : L"";
    size_t b = t.find_first_not_of(L" \t");
    if (b == std::wstring::npos) return L"";
    size_t e = t.find_last_not_of(L" \t");
    return t.substr(b, e - b + 1);
}

// A plain decimal number at the start of text (no sign, no exponent); advances pos.
bool readNumber(const std::wstring& text, size_t& pos, double& value) {
    size_t start = pos;
    while (pos < text.size() && std::iswdigit(text[pos])) ++pos;
    if (pos < text.size() && text[pos] == L'.') {
        ++pos;
        while (pos < text.size() && std::iswdigit(text[pos])) ++pos;
    }
    if (pos == start || (pos == start + 1 && text[start] == L'.')) return false;
    value = std::wcstod(text.substr(start, pos - start).c_str(), nullptr);
    return std::isfinite(value);
}

// Degrees, or degrees minutes seconds: "45.5", "45d", "45d30'", "45d30'15.2\"".
bool readDegrees(const std::wstring& text, double& degrees) {
    size_t pos = 0;
    double d = 0, m = 0, s = 0;
    if (!readNumber(text, pos, d)) return false;
    if (pos == text.size()) {
        degrees = d;
        return true;
    }
    if (text[pos] != L'd' && text[pos] != L'D' && text[pos] != L'\u00B0') return false;
    ++pos;
    bool wholeDegrees = d == std::floor(d);
    if (pos < text.size()) {
        if (!wholeDegrees || !readNumber(text, pos, m) || pos >= text.size() || text[pos] != L'\'' || m >= 60)
            return false;
        ++pos;
        if (pos < text.size()) {
            if (m != std::floor(m) || !readNumber(text, pos, s) || pos >= text.size() || text[pos] != L'"' || s >= 60)
                return false;
            ++pos;
        }
    }
    if (pos != text.size()) return false;
    degrees = d + m / 60.0 + s / 3600.0;
    return true;
}

// Turns a drawing-unit code into its English name by indexing this table. The position of a name
// is its code, from 0 for Unitless to 24 for US Survey Mile, so entries must not be reordered or
// left out.
const wchar_t* const kUnitNames[] = {
    L"Unitless",    L"Inches",     L"Feet",       L"Miles",           L"Millimeters",    L"Centimeters",
    L"Meters",      L"Kilometers", L"Microinches", L"Mils",           L"Yards",          L"Angstroms",
    L"Nanometers",  L"Microns",    L"Decimeters", L"Dekameters",      L"Hectometers",    L"Gigameters",
    L"Astronomical Units", L"Light Years", L"Parsecs", L"US Survey Feet", L"US Survey Inch", L"US Survey Yard",
    L"US Survey Mile",
};

}  // namespace

int kvdbRawAngToF(const wchar_t* str, int unit, double* value) {
    if (!value) return RTERROR;
    std::wstring text = trimmed(str);
    if (text.rfind(L"<<", 0) == 0) {
        text = trimmed(text.c_str() + 2);
    } else if (text.rfind(L"<", 0) == 0) {
        text = trimmed(text.c_str() + 1);
    }
    bool negative = false;
    if (!text.empty() && (text[0] == L'-' || text[0] == L'+')) {
        negative = text[0] == L'-';
        text.erase(0, 1);
    }
    double radians = 0;
    if (unit == 0 || unit == 1) {
        double degrees = 0;
        if (!readDegrees(text, degrees)) return RTERROR;
        radians = degrees * std::numbers::pi / 180.0;
    } else if (unit == 2 || unit == 3) {
        const wchar_t suffix = unit == 2 ? L'g' : L'r';
        if (!text.empty() && static_cast<wchar_t>(std::towlower(text.back())) == suffix) text.pop_back();
        size_t pos = 0;
        double n = 0;
        if (!readNumber(text, pos, n) || pos != text.size()) return RTERROR;
        radians = unit == 2 ? n * std::numbers::pi / 200.0 : n;
    } else {
        return RTERROR;
    }
    *value = negative ? -radians : radians;
    return RTNORM;
}

int kvdbDisToF(const wchar_t* str, int unit, double* value) {
    if (!value) return RTERROR;
    if (unit == -1) {
        KvDbDatabase* db = kvdbWorkingDatabase();
        unit = db ? db->lunits() : 2;
    }
    if (unit != 1 && unit != 2) return RTERROR;
    std::wstring text = trimmed(str);
    if (text.empty() || std::iswspace(text[0])) return RTERROR;
    wchar_t* end = nullptr;
    double v = std::wcstod(text.c_str(), &end);
    // wcstod also reads "inf", "nan" and hexadecimal forms; the command line does not.
    if (!end || *end || !std::isfinite(v) || text.find_first_of(L"xXiInN") != std::wstring::npos) return RTERROR;
    *value = v;
    return RTNORM;
}

int kvedGetUnitsValueString(int unitCode, wchar_t* buffer, int size) {
    if (!buffer || size <= 0) return RTERROR;
    // From here on a failed call leaves an empty string behind.
    buffer[0] = 0;
    if (unitCode < 0 || unitCode >= static_cast<int>(std::size(kUnitNames))) return RTERROR;
    const wchar_t* name = kUnitNames[unitCode];
    const int len = static_cast<int>(std::wcslen(name));
    // A name is never cut short: "Inches" has 6 characters and needs a size of at least 7.
    if (len >= size) return RTERROR;
    std::wmemcpy(buffer, name, static_cast<size_t>(len) + 1);
    return RTNORM;
}
