#pragma once
// Real numbers to text the way the drawing shows linear values.

#include <cstddef>

#include "draxel/kv_core.h"

// Writes the value in the unit mode (1 scientific, 2 decimal; -1 the drawing's "LUNITS") with
// the precision (0 to 8 digits; -1 the drawing's "LUPREC") into str, at most size wide
// characters with the terminator. RTNORM, or RTERROR (str empty) for a mode this host does not
// write, a precision out of range, a value that is not finite or a buffer too small.
DRAXEL_API int kvdbRToS(double value, int unit, int prec, wchar_t* str, size_t size);

// Reads an angle text into radians: unit 0 (decimal degrees) and 1 (degrees, minutes and
// seconds) both take "45.5", "45d30'", "45d30'15.2\"" (or with a degree sign), 2 grads, 3
// radians. A leading "<<" (raw: no angle base or direction) or "<" is taken off first.
// RTNORM, or RTERROR (value untouched) for anything else.
DRAXEL_API int kvdbRawAngToF(const wchar_t* str, int unit, double* value);
// Reads a distance text in the unit mode (1 scientific, 2 decimal; -1 the drawing's "LUNITS").
// RTNORM, or RTERROR (value untouched) for text that is not a whole finite number.
DRAXEL_API int kvdbDisToF(const wchar_t* str, int unit, double* value);
// The name of a drawing-unit code ("Meters") into the buffer; RTNORM, or RTERROR for a code
// the host does not know.
DRAXEL_API int kvedGetUnitsValueString(int unitCode, wchar_t* buffer, int size);
