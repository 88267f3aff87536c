#pragma once
// Host internals of the cursor: a move over a viewport hands the input point round the current
// document's monitors and shows the tooltip they leave.

#include <functional>
#include <vector>

#include "draxel/ge.h"
#include "draxel/kv_core.h"

namespace draxel_host {

struct CursorResult {
    bool pointComputed = false;  // the cursor is over the current viewport
    KvGePoint3d point;           // the world point of the view plane under the cursor
    KvString toolTip;            // the tooltip shown, empty for none
};
bool moveCursor(int viewportNumber, double x, double y, CursorResult* result);

struct ToolTipRecord {
    int viewportNumber = 0;
    double x = 0, y = 0;
    KvString text;
};
std::vector<ToolTipRecord> toolTipsShown();
KvString currentToolTip();
void setToolTipShownHook(std::function<void(const ToolTipRecord&)> hook);

}  // namespace draxel_host
