#pragma once
// The live map's tile-system arithmetic (the quad-key tile system: spherical Mercator, square
// tiles of 256 pixels, 256 x 2^level pixels per side at a level, tile X eastward and tile Y
// southward from the north-west corner, one quad-key digit per level) and a planar polygon
// overlap test. Main thread only.
//
// Pixel coordinates are 64-bit: at level 24 and above the world is 2^32 pixels wide or more,
// which no 32-bit number holds. Quad keys stay limited to 23 levels.

#include <array>
#include <cstdint>

#include "draxel/ge.h"
#include "draxel/kv_core.h"
#include "tiles/core/quad_key.h"

class KvDbGeoData;

constexpr uint32_t kGeoTileSize = 256;
constexpr double kGeoMinLatitude = -85.05112878;
constexpr double kGeoMaxLatitude = 85.05112878;
constexpr double kGeoMinLongitude = -180;
constexpr double kGeoMaxLongitude = 180;

struct KvGeoLatLong {
    double latitude = 0;
    double longitude = 0;
};

// The world's size in pixels at a level (256 x 2^level), exact for every level.
double mapSize(unsigned level);
// The largest pixel coordinate at a level: map size - 1, saturated at the largest 64-bit value
// from level 56 on.
uint64_t maxPixelXY(unsigned level);

// Latitude and longitude (degrees, clamped into the tile system's range) to pixel coordinates
// at the level; the east and south edges fall on map size - 1.
void latLongToPixelXY(double latitude, double longitude, unsigned level, uint64_t& pixelX, uint64_t& pixelY);
// Pixel coordinates (clamped into 0..map size - 1) to latitude and longitude in degrees.
void pixelXYToLatLong(uint64_t pixelX, uint64_t pixelY, unsigned level, double& latitude, double& longitude);
// The tile that holds a pixel (256 pixels per tile).
inline uint64_t pixelToTileXY(uint64_t pixel) { return pixel >> 8; }

// The key of a tile; empty for a tile outside 0..2^level - 1 and for levels 0 and above 23.
KvGeoQuadKey tileXYToQuadKey(uint32_t tileX, uint32_t tileY, unsigned level);
// The tile and level of a key (level 0 for the empty key). Throws std::invalid_argument
// ("Invalid QuadKey digit sequence.") on a digit outside '0' to '3', which a validated key never
// holds.
void quadKeyToTileXY(const KvGeoQuadKey& quadKey, uint32_t& tileX, uint32_t& tileY, unsigned& level);

// The tile's corners, north-west, north-east, south-east, south-west, for tile images of the
// given width in pixels (the provider's): from pixel (X x 256, Y x 256) to that plus the width.
std::array<KvGeoLatLong, 4> tileCornersLatLong(uint32_t tileX, uint32_t tileY, unsigned level, uint32_t tileWidth);
// The same corners in drawing coordinates on the geographic data's ground (the design point's
// altitude); false, with the corners that failed left at the origin, when a transform fails.
bool tileCornersInDrawing(const KvDbGeoData& geoData, uint32_t tileX, uint32_t tileY, unsigned level,
                          uint32_t tileWidth, KvArray<KvGePoint3d>& corners);

// Whether the polygons (vertices in order, implicitly closed; only x and y are read) overlap.
// witness: the last vertex of a inside b; else the first vertex of b inside a; else the first
// crossing of an edge of b with an edge of a (edges shorter than the point tolerance skipped).
// aInsideB, when given: every vertex of a lies inside b.
bool polygonsOverlap(const KvArray<KvGePoint3d>& a, const KvArray<KvGePoint3d>& b, KvGePoint2d& witness,
                     bool* aInsideB = nullptr);
