#include "draxel/units.h"

#include <cmath>
#include <cwchar>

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
    // A negative count means the text did not fit or could not be written. The buffer is then
    // emptied again, so the caller gets no cut-off number.
    int n = std::swprintf(str, size, unit == 1 ? L"%.*E" : L"%.*f", prec, value);
    if (n < 0 || static_cast<size_t>(n) >= size) {
        str[0] = 0;
        return RTERROR;
    }
    return RTNORM;
}
