#pragma once
// What other modules of the host ask about geographic location, exported under these names.
// Another module may map the module and call them before the host has initialised it. Main
// thread only.

#include "draxel/kv_core.h"
#include "util/module/export.h"

// Whether live maps may use the coordinate system. When they may and the host's internal
// setting "pgxalctl" has bit 0 set, outside background mode, a module not yet initialised is
// loaded (its init runs) and every visible viewport's live map follows its "GEOMAPMODE".
extern "C" MAPPIX_EXPORT bool isGeoCsSupported(const KvString& csId);
// The map images of the current drawing may be updated now: there is a drawing, its
// coordinate system carries live maps and online maps are allowed.
extern "C" MAPPIX_EXPORT bool isGeomapImageUpdateAllowed();
