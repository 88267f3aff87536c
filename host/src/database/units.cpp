/*
 * Writes a number as scientific (unit 1) or decimal (unit 2) text and reads such text back. For
 * both functions a unit of -1 takes the working drawing's setting, or 2 when no drawing is
 * current, and units other than 1 and 2 are refused with RTERROR. The reader takes either form
 * whichever unit is given: it copies the checked characters into a narrow string and converts
 * that.
 */
#include "draxel/units.h"

#include <charconv>
#include <cmath>
#include <cwchar>
#include <string>

#include "draxel/db.h"

int kvdbRToS(double value, int unit, int prec, wchar_t* str, size_t size) {
    if (!str || size == 0) return RTERROR;
    str[0] = 0;
    KvDbDatabase* db = kvdbWorkingDatabase();
    if (unit == -1) unit = db ? db->lunits() : 2;
    if (prec == -1) prec = db ? db->luprec() : 4;
    if ((unit != 1 && unit != 2) || prec < 0 || prec > 8 || !std::isfinite(value)) return RTERROR;
    // A value that rounds to zero is written without a sign.
    if (std::fabs(value) < 0.5 * std::pow(10.0, -prec) && unit == 2) value = 0;
    int n = std::swprintf(str, size, unit == 1 ? L"%.*E" : L"%.*f", prec, value);
    if (n < 0 || static_cast<size_t>(n) >= size) {
        // A number that does not fit is emptied rather than left cut short, which would read as
        // another value.
        str[0] = 0;
        return RTERROR;
    }
    return RTNORM;
}

namespace {

bool isBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }
bool isDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

}  // namespace

int kvdbDisToF(const wchar_t* str, int unit, double* value) {
    if (!str || !value) return RTERROR;
    if (unit == -1) {
        KvDbDatabase* db = kvdbWorkingDatabase();
        unit = db ? db->lunits() : 2;
    }
    if (unit != 1 && unit != 2) return RTERROR;
    const wchar_t* p = str;
    while (isBlank(*p)) ++p;
    // The number's characters are checked here and converted as narrow text, so neither the
    // locale's decimal point nor "inf", "nan" or hexadecimal forms are read.
    std::string number;
    if (*p == L'+' || *p == L'-') number += static_cast<char>(*p++);
    size_t digits = 0;
    while (isDigit(*p)) number += static_cast<char>(*p++), ++digits;
    if (*p == L'.') {
        number += static_cast<char>(*p++);
        while (isDigit(*p)) number += static_cast<char>(*p++), ++digits;
    }
    // "5." and ".5" pass, since digits on both sides of the point count; a lone sign or "." does
    // not.
    if (digits == 0) return RTERROR;
    if (*p == L'e' || *p == L'E') {
        number += 'e';
        ++p;
        if (*p == L'+' || *p == L'-') number += static_cast<char>(*p++);
        if (!isDigit(*p)) return RTERROR;
        while (isDigit(*p)) number += static_cast<char>(*p++);
    }
    while (isBlank(*p)) ++p;
    if (*p != 0) return RTERROR;
    const char* first = number.c_str();
    // std::from_chars takes a leading minus but no plus.
    if (*first == '+') ++first;
    double result = 0;
    auto [end, ec] = std::from_chars(first, number.c_str() + number.size(), result);
    // The caller's value is written only after this check, so a failed call leaves it as it was.
    if (ec != std::errc() || end != number.c_str() + number.size() || !std::isfinite(result)) return RTERROR;
    *value = result;
    return RTNORM;
}
