/*
 * Answers other modules' questions about a viewport's live map by finding its map manager and
 * forwarding the call. Each exported function goes through managerOf and turns a null manager into
 * its own neutral answer, so callers needn't check first whether a map exists. No state is kept
 * here: the manager is looked up afresh on every call.
 */
#include "livemap/live_map_queries.h"

#include "livemap/map_manager_reactor.h"
#include "tiles/providers/map_provider_registry.h"
#include "util/host/viewport_helpers.h"

namespace {

KvGeoMapManager* managerOf(const KvViewport* viewport) {
    KvGeoMapManagerReactor* reactor = KvGeoMapManagerReactor::get();
    if (!reactor) return nullptr;
    // The current viewport stands in for null at the time of the call, so two calls with null can
    // reach different managers if the current viewport changes in between.
    if (!viewport) viewport = currentViewport();
    return viewport ? reactor->managerFor(viewport) : nullptr;
}

}  // namespace

namespace KvGeoLocation {

MAPPIX_EXPORT bool isLiveMapDownloadInProgress(const KvViewport* viewport) {
    KvGeoMapManager* manager = managerOf(viewport);
    return manager && manager->pendingDownloads() != 0;
}

MAPPIX_EXPORT std::set<KvGeoQuadKey> getCurrentQuadKeys(const KvViewport* viewport) {
    KvGeoMapManager* manager = managerOf(viewport);
    return manager ? manager->currentQuadKeys() : std::set<KvGeoQuadKey>();
}

MAPPIX_EXPORT std::map<KvGeoQuadKey, KvGeoImageWrapper> getLiveMapTiles(const KvViewport* viewport) {
    KvGeoMapManager* manager = managerOf(viewport);
    return manager ? manager->liveMapTiles() : std::map<KvGeoQuadKey, KvGeoImageWrapper>();
}

MAPPIX_EXPORT KvGeoMapType getLiveMapType(const KvViewport* viewport) {
    KvGeoMapManager* manager = managerOf(viewport);
    return manager ? manager->mapType() : kOff;
}

MAPPIX_EXPORT bool getMinMaxCurrentLevelOfDetail(int32_t& minimum, int32_t& maximum, int32_t& current,
                                                 const KvViewport* viewport) {
    KvGeoMapManager* manager = managerOf(viewport);
    if (!manager) return false;
    // The provider depends on both the database and the map type. The outputs are written only
    // after both lookups succeed, so a false return leaves the caller's values alone.
    KvGeoMapProvider* provider = providerFor(manager->database(), manager->mapType());
    if (!provider) return false;
    minimum = static_cast<int32_t>(provider->minZoom());
    maximum = static_cast<int32_t>(provider->maxZoom());
    current = static_cast<int32_t>(manager->currentLevel());
    return true;
}

MAPPIX_EXPORT int32_t registerDownloadCompletedReactor(const std::function<void()>& callback,
                                                       const KvViewport* viewport) {
    KvGeoMapManager* manager = managerOf(viewport);
    // Real ids start at 1, so 0 can serve as the sign that nothing was registered.
    return manager ? manager->registerDownloadCompletedReactor(callback) : 0;
}

MAPPIX_EXPORT void removeDownloadCompletedReactor(int32_t id, const KvViewport* viewport) {
    // Ids are numbered per manager, so the same number may belong to another callback on another
    // viewport's map.
    if (KvGeoMapManager* manager = managerOf(viewport)) manager->removeDownloadCompletedReactor(id);
}

}  // namespace KvGeoLocation
