#pragma once
// Module strings: texts of the module's string table in its resource library.

#include "draxel/kv_core.h"

namespace mappix {

// The module's resource handle, set at init once the resource library is loaded.
void setModuleResourceHandle(void* handle);
void* moduleResourceHandle();

// Makes the module's resource library the host's resource source for the life of the object
// and puts the previous source back, whatever happens meanwhile.
class ModuleResourceScope {
public:
    ModuleResourceScope();
    ~ModuleResourceScope();
    ModuleResourceScope(const ModuleResourceScope&) = delete;
    ModuleResourceScope& operator=(const ModuleResourceScope&) = delete;

private:
    void* m_previous;
};

}  // namespace mappix

// Text of that id in the resource library; empty when the id is missing.
KvString loadResourceString(unsigned id);
// Prints that text on the command line as it stands.
void printResourceString(unsigned id);
