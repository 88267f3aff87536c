// Map-image objects placed for tests without a capture, and the updates asked of them.

#include "draxel/documents.h"
#include "draxel/geo_map.h"
#include "draxel_testing/graphics.h"
#include "draxel_testing/map_images.h"
#include "map_image_renderer.h"

namespace draxel_testing {

KvDbObjectId addMapImage(KvGeoMapType type, KvGeoMapResolution resolution, unsigned level,
                         const KvArray<KvGePoint3d>& corners, KvDbObjectId layer) {
    KvDbDatabase* db = kvdbWorkingDatabase();
    if (!db) return {};
    KvDbObjectPointer<KvDbBlockTableRecord> space(db->modelSpaceId(), KvDb::kForWrite);
    if (!space) return {};
    auto* map = new KvDbGeoMap(type, resolution, level);
    map->imp()->setBoundary(corners);
    if (!layer.isNull()) map->setLayer(layer);
    KvDbObjectId id;
    if (space->appendKvDbEntity(id, map) != Drxl::eOk) {
        delete map;
        return {};
    }
    map->close();
    return id;
}

MapImageUpdate requestMapImageUpdate(KvDbObjectId id, int optimise) {
    MapImageUpdate result;
    KvDbObjectPointer<KvDbGeoMap> map(id, KvDb::kForWrite);
    result.open = map.openStatus();
    if (map) result.answer = map->updateMapImage(optimise);
    return result;
}

void setMapImageRenderThreads(unsigned threads) { draxel_host::setMapImageRenderThreads(threads); }

}  // namespace draxel_testing
