// The testing API's pick-first selection, wait cursor and tooltips.

#include "draxel_testing/cursor.h"
#include "draxel_testing/editor_state.h"
#include "editor_state_internal.h"
#include "tooltip_internal.h"

namespace draxel_testing {

// Forwards to the host's editor state: the pick-first selection can be set and read back, while
// the wait cursor and the formatted tooltips can only be observed, apart from switching the
// tooltip service on or off.
void setPickfirst(const std::vector<KvDbObjectId>& ids) { draxel_host::setPickfirst(ids); }
std::vector<KvDbObjectId> pickfirst() { return draxel_host::pickfirst(); }
int waitCursorShowings() { return draxel_host::waitCursorShowings(); }
bool waitCursorShown() { return draxel_host::waitCursorShown(); }

std::vector<KvEdToolTipData> toolTipsFormatted() { return draxel_host::toolTipsFormatted(); }
void setToolTipServiceAvailable(bool available) { draxel_host::setToolTipServiceAvailable(available); }

}  // namespace draxel_testing
