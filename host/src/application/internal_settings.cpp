// The host's internal settings, which modules read through the application services object
// (drxlInternalGetvar) rather than as system variables.

#include <cstdint>
#include <cwchar>

#include "draxel/progress_meter.h"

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
