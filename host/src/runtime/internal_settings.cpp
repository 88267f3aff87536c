// The host's internal settings, which modules read through the application services object
// (drxlInternalGetvar) rather than as system variables.

#include <cstdint>
#include <cwchar>

#include "draxel/progress_meter.h"
#include "draxel_testing/internal_settings.h"

namespace {

constexpr int32_t kDefaultModuleLoadControl = 1;

// Static storage: a module may keep the address across host restarts.
int32_t g_moduleLoadControl = kDefaultModuleLoadControl;

}  // namespace

void* KvDbHostApplicationServices::drxlInternalGetvar(const wchar_t* name) const {
    if (name && std::wcscmp(name, L"pgxalctl") == 0) return &g_moduleLoadControl;
    return nullptr;
}

void draxelResetInternalSettings() { g_moduleLoadControl = kDefaultModuleLoadControl; }

namespace draxel_testing {

bool setInternalSetting(const KvString& name, int32_t value) {
    auto* storage = static_cast<int32_t*>(kvdbHostApplicationServices()->drxlInternalGetvar(name.c_str()));
    if (!storage) return false;
    *storage = value;
    return true;
}

}  // namespace draxel_testing
