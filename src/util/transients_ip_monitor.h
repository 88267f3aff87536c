#pragma once
// The base of the module's input-point monitors over its viewport transients: the host
// watches the cursor through it and asks it for the tooltip of the element under the cursor.

#include <cstdint>

#include "draxel/editor.h"

struct KvGeoTooltipRow {
    KvString label;
    KvString value;
    int32_t flags = 0;
};

class KvGeoTransientsIPMonitor : public KvEdInputPointMonitor {
public:
    // The module's registered class (null before init and after unload).
    static KvRxClass* desc();
    KvRxClass* isA() const override;

    // Fills the tooltip of the element under the cursor: its title and rows.
    virtual void fillTooltipData(KvString& title, KvArray<KvGeoTooltipRow>& rows) = 0;
};
