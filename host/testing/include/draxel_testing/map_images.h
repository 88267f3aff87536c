#pragma once
// Testing API of the object enabler's map images: objects placed in a drawing without a
// capture, and the recapture the object enabler asks of the module.

#include "draxel/geo_map.h"

namespace draxel_testing {

// Appends a map-image object to the working drawing's model space (on the current layer unless
// a layer is given), with the clip outline of the four corners, and closes it; null id without
// a drawing.
DRAXEL_API KvDbObjectId addMapImage(KvGeoMapType type, KvGeoMapResolution resolution, unsigned level,
                                    const KvArray<KvGePoint3d>& corners, KvDbObjectId layer = {});

struct MapImageUpdate {
    int answer = 0;         // what KvDbGeoMap::updateMapImage answered (1: updated)
    Drxl::ErrorStatus open = Drxl::eOk;  // opening the object for write
};
// The object enabler updates the object as the update command has it do: opened for write,
// updateMapImage(optimise), closed.
DRAXEL_API MapImageUpdate requestMapImageUpdate(KvDbObjectId map, int optimise);

}  // namespace draxel_testing
