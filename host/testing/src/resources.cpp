// The testing API's count of the menus loaded from resource libraries.

#include "draxel_testing/context_menus.h"
#include "resources_internal.h"

namespace draxel_testing {

size_t menusLoaded() { return draxel_host::menusLoaded(); }
size_t menusHeld() { return draxel_host::menusHeld(); }

}  // namespace draxel_testing
