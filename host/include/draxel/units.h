#pragma once
// Real numbers to text the way the drawing shows linear values.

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
