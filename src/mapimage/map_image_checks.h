#pragma once
// Whether a map image may be captured or updated now, and the map images the user selected
// before the command. Main thread only.

#include "draxel/db.h"
#include "draxel/kv_core.h"
#include "util/module/export.h"

// Exported by this name: 0 a capture may run; 1 live maps are suspended (a plot or export
// runs) or online maps are refused; 2 no geographic coordinate system, the module not
// initialised, or no live map in the current viewport; 3 the view does not look straight down
// the Z axis.
extern "C" MAPPIX_EXPORT int canDoSnapShotCmd();
// canDoSnapShotCmd, printing the reason of a refusal.
bool canCaptureMapImage();
// Map images may be updated: the drawing's system carries live maps and online maps are
// allowed. With printMessages, a refusal says why.
bool canUpdateMapImage(bool printMessages);
// Appends the map images of the pick-first selection, in selection order (with skipLocked,
// not those on a locked layer); true when at least one was found. The selection stays as
// it is.
bool collectPickfirstGeoMaps(KvArray<KvDbObjectId>& ids, bool skipLocked);
