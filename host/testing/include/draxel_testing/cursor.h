#pragma once
// Testing API of the cursor: move it over a viewport as the user would, so that the current
// document's input-point monitors run, and see the tooltips the host showed and the data its
// tooltip service laid out.

#include <functional>
#include <vector>

#include "draxel/ge.h"
#include "draxel/kv_core.h"
#include "draxel/tooltip_service.h"

namespace draxel_testing {

struct CursorResult {
    // The input point was computed: the cursor is over the current viewport (crosshairs show
    // only there; over another viewport the monitors hear of the cursor without a point).
    bool pointComputed = false;
    KvGePoint3d point;  // the world point of the view plane under the cursor
    KvString toolTip;   // the tooltip the host showed, empty for none
};

// Moves the cursor to (x, y) in the pixels of the shown viewport's own picture (x to the
// right, y downward from its top-left corner; pixel (i, j) covers [i, i + 1) x [j, j + 1)).
// The viewport is drawn first, as the screen under the cursor always is, then the current
// document's monitors run and the tooltip their result holds is shown. False, running
// nothing, for a viewport that is not shown or a point outside it.
DRAXEL_API bool moveCursor(int viewportNumber, double x, double y, CursorResult* result = nullptr);

struct ToolTipRecord {
    int viewportNumber = 0;
    double x = 0, y = 0;  // the cursor, as given to moveCursor
    KvString text;
};
// Every tooltip shown, in order; the one showing now (empty after a cursor move that showed
// none).
DRAXEL_API std::vector<ToolTipRecord> toolTipsShown();
DRAXEL_API KvString currentToolTip();
// Called with every tooltip as it shows (the command-line host prints them).
DRAXEL_API void setToolTipShownHook(std::function<void(const ToolTipRecord&)> hook);

// The data the tooltip service laid out, in order.
DRAXEL_API std::vector<KvEdToolTipData> toolTipsFormatted();
// Makes kvedGetToolTipService answer null (or the service again).
DRAXEL_API void setToolTipServiceAvailable(bool available);

}  // namespace draxel_testing
