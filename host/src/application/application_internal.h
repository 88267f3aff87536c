#pragma once
// Host internals of the application: what a fresh host is set up with.

#include <vector>

#include "draxel/rx.h"

namespace draxel_host {

// Every class the host itself defines.
std::vector<KvRxClass*> hostClasses();
// The sibling modules built into the host, for the dynamic linker to load by name.
void installBuiltInModules();

}  // namespace draxel_host
