#pragma once
// The pick-first selection: the objects of the current drawing the user selected before a
// command. A command registered with KvCmd::kUsePickSet finds it; any other command clears it
// when it starts.

#include "draxel/db.h"

// True when "PICKFIRST" is on and objects are selected.
DRAXEL_API bool kvedSSPickfirstIsActive();
// The selected objects that are still in the drawing, in selection order: RTNORM, or RTERROR
// (and ids left empty) when no pick-first selection is active.
DRAXEL_API int kvedGetPickfirstSelectionSet(KvArray<KvDbObjectId>& ids);
