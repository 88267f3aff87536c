#pragma once
// Host internals of geometry: affine matrices made from their axes, and their inverses.

#include "draxel/ge.h"

namespace draxel_host {

// The matrix whose first three rows are the axes given (no translation).
KvGeMatrix3d matrixOfRows(const KvGeVector3d& x, const KvGeVector3d& y, const KvGeVector3d& z);

// Inverse of an affine matrix; false (identity) when it is singular.
bool invertAffine(const KvGeMatrix3d& m, KvGeMatrix3d& inverse);

}  // namespace draxel_host
