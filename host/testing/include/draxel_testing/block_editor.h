#pragma once
// Testing API of the block editor ("KvOstrel.pgx"): the user opens, sets aside, takes up
// again and closes it. "BLOCKEDITOR" is 1 while it is open and not set aside; each change
// is announced to the editor reactors as a change of the variable.

#include <cstddef>

#include "draxel/kv_core.h"

namespace draxel_testing {

// Each answers false, and changes nothing, when "KvOstrel.pgx" is not loaded or the editor
// is not in the state the step starts from (closed; open; set aside; open or set aside).
DRAXEL_API bool enterBlockEditor();
DRAXEL_API bool pauseBlockEditor();
DRAXEL_API bool resumeBlockEditor();
// Also false when a reactor keeps the editor open.
DRAXEL_API bool exitBlockEditor();
DRAXEL_API size_t blockEditorReactorCount();

}  // namespace draxel_testing
