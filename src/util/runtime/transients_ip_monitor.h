#pragma once
// The base of the module's input-point monitors over its viewport transients: the host
// watches the cursor through it and asks it for the tooltip of the element under the cursor.

#include "draxel/editor.h"
#include "draxel/tooltip_service.h"
#include "util/runtime/runtime_classes.h"

class KvGeoTransientsIPMonitor : public KvEdInputPointMonitor {
public:
    KVGEO_RUNTIME_CLASS(KvGeoTransientsIPMonitor, KvEdInputPointMonitor)

    // Fills the tooltip of the element under the cursor: its title and rows, for the host's
    // tooltip service to lay out.
    virtual void fillTooltipData(KvEdToolTipData& data) = 0;
};
