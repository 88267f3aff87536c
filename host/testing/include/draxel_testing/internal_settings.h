#pragma once
// The host's internal settings, as its configuration would set them.

#include <cstdint>

#include "draxel/kv_core.h"

namespace draxel_testing {

// Sets an internal setting the host knows ("pgxalctl"); false for any other name. A fresh
// host starts with its defaults.
DRAXEL_API bool setInternalSetting(const KvString& name, int32_t value);

}  // namespace draxel_testing
