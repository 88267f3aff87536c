#pragma once
// The tiles that cover a region of the drawing at a level of detail: a breadth-first walk
// outward from the tile under a point the region shares with the coordinate-system boundary,
// keeping the tiles whose ground quads overlap both. And the attribution texts whose coverage
// areas reach the region at the level. Main thread only.

#include <cstddef>
#include <cstdint>

#include "draxel/db.h"
#include "draxel/ge.h"
#include "draxel/kv_core.h"
#include "livemap/tile_cache.h"
#include "tiles/core/map_type.h"

enum KvGeoTileCoverStatus : int32_t {
    kCoverOk = 0,
    // More tiles than kMaxCoverTiles would be needed; the tile set is emptied.
    kCoverTooManyTiles = 1,
    // The region misses the coordinate-system boundary, or no tile can be made at the start.
    kCoverNoStartTile = 2,
    kCoverNoDatabase = 3,
    // The database has no document, or the document no per-document state.
    kCoverNoDocument = 4,
    // No geographic data object, or it cannot be opened for read.
    kCoverNoGeoData = 6,
};

constexpr size_t kMaxCoverTiles = 2500;

// Both outputs are cleared first. The registry must hold a provider for (database, map type):
// the cover reads its tile width and attributions. Each tile is placed (as placeTiles does).
KvGeoTileCoverStatus collectTilesForRegion(KvGeoTileCache& cache, const KvArray<KvGePoint3d>& region,
                                           KvDbDatabase* database, unsigned level, KvGeoMapType mapType,
                                           KvGeoTileSet& tiles, KvArray<KvString>& texts);

// Hands each tile its corners, the drawing's unit scale and clip boundary and its fully-inside
// flag from the drawing's geographic data, boundary and provider as they are now. A tile whose
// corners cannot be had (no document, geographic data or provider, or a corner that cannot be
// transformed) is placed nowhere and draws nothing.
void placeTiles(const KvGeoTileSet& tiles, KvDbDatabase* database);

// The texts of the provider's attributions, in its order, of which a coverage area reaches the
// region at the level. Failures leave the list empty.
void collectAttributions(const KvArray<KvGePoint3d>& region, KvDbDatabase* database, unsigned level,
                         KvGeoMapType mapType, KvArray<KvString>& texts);
