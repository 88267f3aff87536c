// The cursor from a script: ".cursor" moves it to a pixel of a viewport's picture, as the
// user's mouse would; the monitors of the current drawing run and their tooltip is printed.

#include "directives_cursor.h"

#include <sstream>

#include "draxel/editor.h"
#include "draxel/viewport.h"
#include "draxel_testing/cursor.h"
#include "script.h"

namespace draxel_cli {

namespace {

void printToolTip(const draxel_testing::ToolTipRecord& t) { kvutPrintf(L"\n[Tooltip]\n%s\n", t.text.c_str()); }

bool cursorDirective(const std::wstring& args) {
    std::wistringstream in(args);
    int number = 0;
    double x = 0, y = 0;
    if (!(in >> number >> x >> y) || !(in >> std::ws).eof()) {
        kvutPrintf(L"\nUsage: .cursor VIEWPORT X Y\n");
        return false;
    }
    KvViewport* vp = kvedViewportOfNumber(number);
    if (!vp) {
        kvutPrintf(L"\nNo viewport %d is shown.\n", number);
        return false;
    }
    draxel_testing::CursorResult result;
    if (!draxel_testing::moveCursor(number, x, y, &result)) {
        kvutPrintf(L"\nThe point %g,%g lies outside viewport %d (%d x %d pixels).\n", x, y, number, vp->pixelWidth(),
                   vp->pixelHeight());
        return false;
    }
    if (!result.pointComputed) {
        kvutPrintf(L"\nViewport %d is not the current viewport: no input point.\n", number);
    } else if (result.toolTip.empty()) {
        kvutPrintf(L"\nNo tooltip at %g,%g,%g.\n", result.point.x, result.point.y, result.point.z);
    }
    return true;
}

}  // namespace

void addCursorDirectives(Session& session) {
    draxel_testing::setToolTipShownHook(printToolTip);
    session.addDirective(L"cursor",
                         L".cursor VIEWPORT X Y  move the cursor to pixel X,Y of the viewport's picture (from its top "
                         L"left); the input-point monitors run and a tooltip is printed",
                         cursorDirective);
}

}  // namespace draxel_cli
