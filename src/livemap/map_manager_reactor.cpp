#include "livemap/map_manager_reactor.h"

// The live map is not built yet: nothing to create or destroy.
void createLiveMapServices() {}
void destroyLiveMapServices() {}
