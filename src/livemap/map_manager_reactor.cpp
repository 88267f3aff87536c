#include "livemap/map_manager_reactor.h"

#include "draxel/rx.h"
#include "tiles/map_provider_registry.h"
#include "tiles/proxy_cache.h"

// The live-map reactor itself (and the command filter it is given) come with the live map;
// the tile engine's process-wide services are made and freed here already.
void createLiveMapServices() {
    if (kvedIsInBackgroundMode()) return;
    KvGeoProxyCache::create();
    KvGeoMapProviderRegistry::create();
}

void destroyLiveMapServices() {
    KvGeoMapProviderRegistry::destroy();
    KvGeoProxyCache::destroy();
}

// Not built yet: the reactor's sync of each visible viewport.
void syncLiveMapsOfVisibleViewports() {}
