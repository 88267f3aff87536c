// Internal settings set for tests, through the application services as a module reads them.

#include "draxel/progress_meter.h"
#include "draxel_testing/internal_settings.h"

namespace draxel_testing {

bool setInternalSetting(const KvString& name, int32_t value) {
    auto* storage = static_cast<int32_t*>(kvdbHostApplicationServices()->drxlInternalGetvar(name.c_str()));
    if (!storage) return false;
    *storage = value;
    return true;
}

}  // namespace draxel_testing
