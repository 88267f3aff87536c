#pragma once
// The current user coordinate system (UCS) of the current document, with the list of the
// previous ones that "UCS Previous" walks back. The matrix maps UCS to world coordinates.

#include "draxel/ge.h"
#include "draxel/kv_core.h"

DRAXEL_API Drxl::ErrorStatus kvedGetCurrentUCS(KvGeMatrix3d& ucsToWorld);
// Makes the matrix current; the one it replaces becomes the previous UCS (the host keeps ten).
DRAXEL_API Drxl::ErrorStatus kvedSetCurrentUCS(const KvGeMatrix3d& ucsToWorld);
// Makes the previous UCS current again; eNotApplicable when there is none.
DRAXEL_API Drxl::ErrorStatus kvedRestorePreviousUCS();

// Converts a point (or, with asVector, a direction) between the current UCS and the world
// system; false without a current document or when the UCS cannot be inverted.
DRAXEL_API bool kvdbUcs2Wcs(const KvGePoint3d& from, KvGePoint3d& to, bool asVector = false);
DRAXEL_API bool kvdbWcs2Ucs(const KvGePoint3d& from, KvGePoint3d& to, bool asVector = false);
