/*
 * Finds the map tiles that cover a region of a drawing by a flood fill. It starts at the tile
 * under a point common to the region and the drawing's boundary, then spreads over edge neighbours
 * of the same level while they overlap both polygons. Tiles come from the cache and are given
 * their corners in drawing coordinates; the handles in the result set keep them in use. Tiles
 * already collected can be placed again without a new walk, and the provider's attribution texts
 * are chosen by a similar overlap test against their coverage areas.
 */
#include "livemap/tile_coverage.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <set>
#include <utility>

#include "document/doc_info.h"
#include "draxel/geo_data.h"
#include "livemap/geo_data_access.h"
#include "livemap/tile_system.h"
#include "tiles/providers/map_provider_registry.h"
#include "util/host/location_prompts.h"

namespace {

// The database's per-document state, its boundary computed when it is empty.
KvGeoDocInfo* stateWithBoundary(KvDbDatabase* database) {
    KvGeoDocInfo* state = KvGeoDocInfo::getForDatabase(database);
    if (state) state->boundary();
    return state;
}

// What placing tiles in the drawing works with: one drawing's geographic data and boundary as
// they are now.
struct Placement {
    // Held by reference: a Placement is good only while the document state and the opened
    // geographic data it was made from live.
    const KvArray<KvGePoint3d>& boundary;
    const KvDbGeoData& geoData;
    // One copy for every tile placed together.
    std::shared_ptr<KvGiClipBoundary> clip;

    Placement(KvGeoDocInfo& state, const KvDbGeoData& geo)
        : boundary(state.boundary()), geoData(geo), clip(std::make_shared<KvGiClipBoundary>(state.boundaryClip())) {}

    // Hands the tile its corners (none when they cannot be had: it draws nothing) and whether
    // they all lie inside the boundary.
    void place(KvGeoTile& tile, const KvArray<KvGePoint3d>& corners, bool inside) const {
        tile.place(corners, geoData.horizontalUnitScale(), clip, inside);
    }
    // The same for a tile whose corners are worked out here.
    void place(KvGeoTile& tile, uint32_t tileWidth) const {
        uint32_t x = 0, y = 0;
        unsigned level = 0;
        quadKeyToTileXY(tile.key().quadKey, x, y, level);
        KvArray<KvGePoint3d> quad;
        if (!tileCornersInDrawing(geoData, x, y, level, tileWidth, quad)) {
            place(tile, {}, false);
            return;
        }
        KvGePoint2d witness;
        bool inside = false;
        // Only the inside flag matters here. The overlap answer is dropped, so a tile that does
        // not meet the boundary is still placed.
        polygonsOverlap(quad, boundary, witness, &inside);
        place(tile, quad, inside);
    }
};

// What one walk over the tiles works with.
struct Cover {
    KvGeoTileCache& cache;
    const KvArray<KvGePoint3d>& region;
    const Placement& placement;
    const KvArray<KvGePoint3d>& boundary;
    const KvDbGeoData& geoData;
    uint32_t tileWidth;
    KvGeoMapType mapType;

    KvGeoTileHandle tileAt(uint32_t x, uint32_t y, unsigned level) const {
        const KvGeoQuadKey key = tileXYToQuadKey(x, y, level);
        return key.isValid() ? cache.acquire(KvGeoTileKey(mapType, key)) : cache.nullTile();
    }
    bool corners(uint32_t x, uint32_t y, unsigned level, KvArray<KvGePoint3d>& out) const {
        return tileCornersInDrawing(geoData, x, y, level, tileWidth, out);
    }
};

// The tile under a point that the region shares with the boundary.
KvGeoTileHandle startTile(const Cover& cover, unsigned level) {
    KvGePoint2d witness;
    if (!polygonsOverlap(cover.boundary, cover.region, witness)) return cover.cache.nullTile();
    KvGePoint3d lonLatAlt;
    // The shared point is two-dimensional, so it takes the design point's elevation before the
    // transform.
    const KvGePoint3d start(witness.x, witness.y, cover.geoData.designPoint().z);
    if (cover.geoData.transformToLonLatAlt(start, lonLatAlt) != Drxl::eOk) return cover.cache.nullTile();
    uint64_t pixelX = 0, pixelY = 0;
    // The transform returns longitude in x and latitude in y, while this call wants latitude
    // first.
    latLongToPixelXY(lonLatAlt.y, lonLatAlt.x, level, pixelX, pixelY);
    const uint64_t tileX = pixelToTileXY(pixelX), tileY = pixelToTileXY(pixelY);
    // Tile numbers are 32 bits wide from here on; a larger value would wrap in the cast and name a
    // different tile.
    if (tileX > UINT32_MAX || tileY > UINT32_MAX) return cover.cache.nullTile();
    KvGeoTileHandle tile = cover.tileAt(uint32_t(tileX), uint32_t(tileY), level);
    // The start tile stays whatever its own overlap answers.
    if (tile) cover.placement.place(*tile, cover.tileWidth);
    return tile;
}

}  // namespace

KvGeoTileCoverStatus collectTilesForRegion(KvGeoTileCache& cache, const KvArray<KvGePoint3d>& region,
                                           KvDbDatabase* database, unsigned level, KvGeoMapType mapType,
                                           KvGeoTileSet& tiles, KvArray<KvString>& texts) {
    // Emptied before any test, so a failure status never comes with results of an earlier call. A
    // tile whose last handle goes here is pooled if it has an image, and the walk below can pick
    // it up again.
    tiles.clear();
    texts.clear();
    if (!database) return kCoverNoDatabase;
    KvGeoDocInfo* state = stateWithBoundary(database);
    if (!state) return kCoverNoDocument;
    KvGeoMapProvider* provider = providerFor(database, mapType);
    KvDbObjectPointer<KvDbGeoData> geo;
    if (!openGeoDataForRead(database, geo)) return kCoverNoGeoData;
    // Without a provider there is no tile width: no tile can be made.
    if (!provider) return kCoverNoStartTile;

    const Placement placement(*state, *geo.object());
    const Cover cover{cache, region, placement, placement.boundary, *geo.object(), provider->imageWidth(), mapType};
    KvGeoTileHandle start = startTile(cover, level);
    if (!start) return kCoverNoStartTile;

    // The queue holds bare pointers that the handles in the result set keep alive, so nothing may
    // leave the set while the walk goes on.
    std::deque<KvGeoTile*> queue;
    std::set<std::pair<uint32_t, uint32_t>> visited;
    tiles.insert(start);
    queue.push_back(start.get());
    // The set now holds the only handle made by this walk for the start tile, so clearing the set
    // gives it up too.
    start.reset();

    auto visit = [&](int64_t x, int64_t y, unsigned tileLevel) {
        // A level has 2^level tiles per side: at level 3 the valid numbers are 0 to 7. Signed
        // 64-bit arguments let the left neighbour of 0 arrive as -1 and be refused, so the walk
        // does not wrap round the map's edge. The cap of 62 keeps the shift within the signed
        // type.
        const int64_t size = int64_t(1) << std::min(tileLevel, 62u);
        if (x < 0 || y < 0 || x >= size || y >= size) return;
        // Noted before the overlap tests, so a refused tile is not tested again from another
        // neighbour.
        if (!visited.emplace(uint32_t(x), uint32_t(y)).second) return;
        KvArray<KvGePoint3d> quad;
        // A tile whose corners cannot be placed in the drawing lies beyond what the drawing's
        // system reaches.
        if (!cover.corners(uint32_t(x), uint32_t(y), tileLevel, quad)) return;
        KvGePoint2d witness;
        if (!polygonsOverlap(quad, region, witness)) return;
        bool inside = false;
        // Overlapping the region is not enough, the tile must meet the boundary as well; this
        // second call also tells whether it lies wholly inside.
        if (!polygonsOverlap(quad, cover.boundary, witness, &inside)) return;
        KvGeoTileHandle tile = cover.tileAt(uint32_t(x), uint32_t(y), tileLevel);
        // The start tile was never entered in visited, so it can come back as a neighbour of its
        // neighbour. The cache then returns the same tile, and since handles compare by pointer
        // the set recognises it.
        if (!tile || tiles.count(tile)) return;
        placement.place(*tile, quad, inside);
        // The pointer must be taken before the next statement moves the handle away.
        queue.push_back(tile.get());
        tiles.insert(std::move(tile));
    };

    while (!queue.empty()) {
        // Each tile taken from the queue can add up to four, so the set may pass the limit by that
        // many before this stops it. Every addition is also queued, so the test runs again after
        // the last one and a finished cover is never over the limit.
        if (tiles.size() > kMaxCoverTiles) {
            tiles.clear();
            return kCoverTooManyTiles;
        }
        const KvGeoTile* tile = queue.front();
        queue.pop_front();
        uint32_t x = 0, y = 0;
        unsigned tileLevel = 0;
        quadKeyToTileXY(tile->key().quadKey, x, y, tileLevel);
        visit(int64_t(x) - 1, y, tileLevel);
        visit(int64_t(x) + 1, y, tileLevel);
        visit(x, int64_t(y) - 1, tileLevel);
        visit(x, int64_t(y) + 1, tileLevel);
    }
    collectAttributions(region, database, level, mapType, texts);
    return kCoverOk;
}

void placeTiles(const KvGeoTileSet& tiles, KvDbDatabase* database) {
    if (tiles.empty()) return;
    KvGeoDocInfo* state = database ? stateWithBoundary(database) : nullptr;
    KvDbObjectPointer<KvDbGeoData> geo;
    // The state is tested first, so a null database never reaches the opening of the geographic
    // data; all tiles then lose their corners.
    if (!state || !openGeoDataForRead(database, geo)) {
        for (const KvGeoTileHandle& tile : tiles)
            if (tile) tile->place({}, 0, nullptr, false);
        return;
    }
    const Placement placement(*state, *geo.object());
    for (const KvGeoTileHandle& tile : tiles) {
        if (!tile) continue;
        // Without a provider there is no tile width.
        const KvGeoMapProvider* provider = providerFor(database, tile->key().mapType);
        if (provider)
            placement.place(*tile, provider->imageWidth());
        else
            placement.place(*tile, {}, false);
    }
}

void collectAttributions(const KvArray<KvGePoint3d>& region, KvDbDatabase* database, unsigned level,
                         KvGeoMapType mapType, KvArray<KvString>& texts) {
    texts.clear();
    KvDbObjectPointer<KvDbGeoData> geo;
    if (!openGeoDataForRead(database, geo)) return;
    KvGeoMapProvider* provider = providerFor(database, mapType);
    const KvGeoDocInfo* state = stateWithBoundary(database);
    if (!provider || !state) return;

    const double altitude = geo->referencePoint().z;
    auto covers = [&](const KvGeoCoverageArea& area) {
        // The zooms may be stored either way round.
        const double lowest = std::min(area.maxZoom, area.minZoom), highest = std::max(area.maxZoom, area.minZoom);
        if (double(level) < lowest || double(level) > highest) return false;
        // Areas are cut to the drawing's longitude and latitude range: with a range of 10 to 12,
        // an area from -180 to 180 becomes 10 to 12. This matters because a single point that
        // fails the transform below rejects the whole area.
        auto lon = [&](double v) { return std::max(state->lonLatMin.x, std::min(v, state->lonLatMax.x)); };
        auto lat = [&](double v) { return std::max(state->lonLatMin.y, std::min(v, state->lonLatMax.y)); };
        const double west = lon(area.westLongitude), east = lon(area.eastLongitude);
        const double south = lat(area.southLatitude), north = lat(area.northLatitude);
        KvArray<KvGePoint3d> lonLat;
        // The outline is refined before the transform, because an edge straight in longitude and
        // latitude may be curved in the drawing's system.
        densifyPolygon({{west, south, altitude}, {east, south, altitude}, {east, north, altitude}, {west, north, altitude}},
                       lonLat);
        KvArray<KvGePoint3d> polygon(lonLat.size());
        for (size_t i = 0; i < lonLat.size(); ++i)
            if (geo->transformFromLonLatAlt(lonLat[i], polygon[i]) != Drxl::eOk) return false;
        KvGePoint2d witness;
        return polygonsOverlap(region, polygon, witness);
    };
    // One matching area is enough, so an attribution with several matches adds its text once, in
    // the provider's order.
    for (const KvGeoAttribution& attribution : provider->attributions())
        if (std::any_of(attribution.coverageAreas.begin(), attribution.coverageAreas.end(), covers))
            texts.push_back(attribution.text);
}
