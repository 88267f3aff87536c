#pragma once
// Regions made of whole tiles of the tile system around a drawing's design point, for the
// capture's tests and benchmark.

#include <cstdint>

#include "draxel/db.h"
#include "draxel/geo_data.h"
#include "livemap/geo_data_access.h"
#include "livemap/tile_system.h"

namespace testsupport {

// The region p0..p3 (lower left, lower right, upper right, upper left) over a block of columns
// x rows tiles at the level whose top-left tile is offset from the design point's tile, a
// tenth of a tile inside the block's edges, so that the cover is exactly the block. Empty when
// the working drawing has no location or a corner cannot be had.
inline KvArray<KvGePoint3d> tileBlock(double latitude, double longitude, unsigned level, uint32_t columns,
                                      uint32_t rows, int offsetX = 0, int offsetY = 0) {
    KvDbObjectPointer<KvDbGeoData> geo;
    if (!openGeoDataForRead(kvdbWorkingDatabase(), geo)) return {};
    uint64_t px = 0, py = 0;
    latLongToPixelXY(latitude, longitude, level, px, py);
    const uint32_t x0 = uint32_t(int64_t(pixelToTileXY(px)) + offsetX);
    const uint32_t y0 = uint32_t(int64_t(pixelToTileXY(py)) + offsetY);
    bool ok = true;
    auto corner = [&](uint32_t x, uint32_t y, int which) {
        KvArray<KvGePoint3d> c;
        ok = tileCornersInDrawing(*geo.object(), x, y, level, kGeoTileSize, c) && ok;
        return c.size() == 4 ? c[size_t(which)] : KvGePoint3d();
    };
    const KvGePoint3d nw = corner(x0, y0, 0), ne = corner(x0 + columns - 1, y0, 1),
                      se = corner(x0 + columns - 1, y0 + rows - 1, 2), sw = corner(x0, y0 + rows - 1, 3);
    const KvGeVector3d u = (se - sw) / columns * 0.1, v = (nw - sw) / rows * 0.1;
    if (!ok) return {};
    return {sw + u + v, se - u + v, ne - u - v, nw + u - v};
}

}  // namespace testsupport
