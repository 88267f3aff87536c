#pragma once
// Host application services: the product registry key, the main window, progress meters
// and other application-wide facilities.

#include "draxel/kv_core.h"

// The host's product registry key, under which the module keeps its settings (opened under
// the machine hive first, then the user hive).
DRAXEL_API KvString kvHostProductRegistryKey();

// The host's main window handle (dialogs are owned by it).
#include "draxel/window_handle.h"
