#pragma once
// Testing API of the editor's state around commands: the pick-first selection the user made
// and the wait cursor.

#include <vector>

#include "draxel/db.h"

namespace draxel_testing {

// The user selects these objects before the next command (an empty list clears it).
DRAXEL_API void setPickfirst(const std::vector<KvDbObjectId>& ids);
DRAXEL_API std::vector<KvDbObjectId> pickfirst();

// How many times the wait cursor appeared (went from normal to waiting) since the host
// started; and whether it shows now.
DRAXEL_API int waitCursorShowings();
DRAXEL_API bool waitCursorShown();

}  // namespace draxel_testing
