#pragma once
// The menus the host loaded from resource libraries, and the ones not destroyed yet.

#include <cstddef>

namespace draxel_host {

size_t menusLoaded();
size_t menusHeld();

}  // namespace draxel_host
