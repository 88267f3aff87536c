#pragma once
// Module strings: texts of the module's string table in its resource library.

#include "draxel/kv_core.h"

namespace mappix {

// The module's resource handle, set at init once the resource library is loaded.
void setModuleResourceHandle(void* handle);
void* moduleResourceHandle();

}  // namespace mappix

// Text of that id in the resource library; empty when the id is missing.
KvString loadResourceString(unsigned id);
