#pragma once
// The base of the module's input-point monitors over its viewport transients: the host
// watches the cursor through it and asks it for the tooltip of the element under the cursor.

#include "draxel/editor.h"
#include "draxel/tooltip_service.h"

class KvGeoTransientsIPMonitor : public KvEdInputPointMonitor {
public:
    // The module's registered class (null before init and after unload).
    static KvRxClass* desc();
    KvRxClass* isA() const override;

    // Fills the tooltip of the element under the cursor: its title and rows, for the host's
    // tooltip service to lay out.
    virtual void fillTooltipData(KvEdToolTipData& data) = 0;
};
