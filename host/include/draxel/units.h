#pragma once
// Real numbers to text the way the drawing shows linear values, and angles typed by the user.

#include <cstddef>

#include "draxel/kv_core.h"

// Writes the value in the unit mode (1 scientific, 2 decimal; -1 the drawing's "LUNITS") with
// the precision (0 to 8 digits; -1 the drawing's "LUPREC") into str, at most size wide
// characters with the terminator. RTNORM, or RTERROR (str empty) for a mode this host does not
// write, a precision out of range, a value that is not finite or a buffer too small.
DRAXEL_API int kvdbRToS(double value, int unit, int prec, wchar_t* str, size_t size);

// Reads a linear value written in the unit mode (1 scientific, 2 decimal; -1 the drawing's
// "LUNITS"): a number with an optional sign, fraction and exponent, with blanks (spaces, tabs,
// line breaks) around it. RTNORM with the value stored; RTERROR, the value untouched, for
// anything else: no text, other characters, a value out of range, a mode this host does not
// read.
DRAXEL_API int kvdbDisToF(const wchar_t* str, int unit, double* value);
// Reads an angle the way the host reads every typed angle: measured from "ANGBASE", in the
// sense "ANGDIR" gives (counterclockwise when 0), in the unit mode (0 decimal degrees; 1
// degrees, minutes and seconds, "48d51'30.5\"", parts from the right may be left out; 2 grads,
// "50g"; 3 radians, "1.2r"; -1 the drawing's "AUNITS"). RTNORM with the direction it names in
// radians, counterclockwise from the X axis and not brought into one turn; RTERROR (value
// untouched) for text that is not an angle of the mode.
DRAXEL_API int kvdbRawAngToF(const wchar_t* text, int unit, double* value);
// The name of a drawing-unit code ("Meters") into the buffer; RTNORM, or RTERROR for a code
// the host does not know.
DRAXEL_API int kvedGetUnitsValueString(int unitCode, wchar_t* buffer, int size);
