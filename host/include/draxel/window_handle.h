#pragma once
// The host's windows as modules hold them: opaque handles, and the main window that owns
// the host's dialogs.

#include "draxel/kv_core.h"

// A window handle (an opaque id here).
using KvWindowHandle = void*;
DRAXEL_API KvWindowHandle kdsw_drxlMainWnd();
