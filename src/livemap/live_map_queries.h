#pragma once
// What other modules of the host read of a viewport's live map, exported with these
// signatures. A null viewport means the host's current viewport; a viewport without a live
// map (or no live map anywhere: before init, in background mode) answers the neutral value
// given with each. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <set>

#include "tiles/core/image_wrapper.h"
#include "tiles/core/map_type.h"
#include "tiles/core/quad_key.h"
#include "util/module/export.h"

class KvViewport;

namespace KvGeoLocation {

// Tiles of the viewport's map are still downloading (false without a map).
MAPPIX_EXPORT bool isLiveMapDownloadInProgress(const KvViewport* viewport = nullptr);
// The keys of the tiles shown now (none without a map).
MAPPIX_EXPORT std::set<KvGeoQuadKey> getCurrentQuadKeys(const KvViewport* viewport = nullptr);
// Each shown tile with a copy of its image of its own, which stays valid whatever the map
// does later; a tile still without an image has an empty one.
MAPPIX_EXPORT std::map<KvGeoQuadKey, KvGeoImageWrapper> getLiveMapTiles(const KvViewport* viewport = nullptr);
// kOff without a map.
MAPPIX_EXPORT KvGeoMapType getLiveMapType(const KvViewport* viewport = nullptr);
// The provider's zoom range and the map's current level of detail (0 before its first
// update). False, with the outputs untouched, without a map or its provider; may block while
// the provider is made.
MAPPIX_EXPORT bool getMinMaxCurrentLevelOfDetail(int32_t& minimum, int32_t& maximum, int32_t& current,
                                                 const KvViewport* viewport = nullptr);
// Called on the main thread whenever a batch of the viewport's downloads has finished and
// the display was refreshed, until it is removed or the map goes. The id is the map's own (1
// for the first, else one above the largest still registered); 0 without a map.
MAPPIX_EXPORT int32_t registerDownloadCompletedReactor(const std::function<void()>& callback,
                                                       const KvViewport* viewport = nullptr);
// Removes the map's callback of that id; the viewport is the one it was registered with.
MAPPIX_EXPORT void removeDownloadCompletedReactor(int32_t id, const KvViewport* viewport = nullptr);

}  // namespace KvGeoLocation
