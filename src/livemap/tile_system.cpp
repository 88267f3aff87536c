#include "livemap/tile_system.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "draxel/ge_line_seg2d.h"
#include "draxel/geo_data.h"

namespace {

constexpr unsigned kMaxQuadKeyLevel = 23;

// A pixel value (already offset by one half) made a coordinate: clamped into 0..the level's
// largest pixel, then truncated. Not-a-number (a level so deep that the world size is infinite)
// falls on 0.
uint64_t toPixel(double value, unsigned level) {
    const uint64_t largest = maxPixelXY(level);
    if (!(value > 0)) return 0;
    // The largest value may round up as a double; anything at or above it is the last pixel.
    if (value >= static_cast<double>(largest)) return largest;
    return std::min(static_cast<uint64_t>(value), largest);
}

// Whether a tile coordinate lies outside 0..2^level - 1.
bool outsideLevel(uint32_t tile, unsigned level) { return level < 32 && tile >= (uint32_t(1) << level); }

// The host's segments of a polygon's edges (the last vertex joining the first), leaving out
// those shorter than the point tolerance of a default tolerance.
std::vector<KvGeLineSeg2d> edgesOf(const KvArray<KvGePoint3d>& polygon) {
    static const KvGeTol kDefaultTol;
    std::vector<KvGeLineSeg2d> edges;
    edges.reserve(polygon.size());
    for (size_t j = 0; j < polygon.size(); ++j) {
        const KvGePoint3d& from = polygon[j];
        const KvGePoint3d& to = polygon[(j + 1) % polygon.size()];
        KvGeLineSeg2d edge({from.x, from.y}, {to.x, to.y});
        if (kDefaultTol.equalPoint > edge.length()) continue;
        edges.push_back(edge);
    }
    return edges;
}

// Even-odd crossing test with a ray toward +x.
bool pointInPolygon(const KvGePoint3d& a, const KvArray<KvGePoint3d>& polygon) {
    if (polygon.empty()) return false;
    bool inside = false;
    const KvGePoint3d* p = &polygon.back();
    for (const KvGePoint3d& c : polygon) {
        const bool pAbove = p->y >= a.y;
        if (pAbove != (c.y >= a.y)) {
            const double e = (p->x - c.x) * (a.y - p->y) + (c.y - p->y) * (a.x - p->x);
            if (pAbove == (e >= 0)) inside = !inside;
        }
        p = &c;
    }
    return inside;
}

}  // namespace

double mapSize(unsigned level) { return std::ldexp(double(kGeoTileSize), static_cast<int>(std::min(level, 4096u))); }

uint64_t maxPixelXY(unsigned level) {
    return level >= 56 ? std::numeric_limits<uint64_t>::max() : (uint64_t(kGeoTileSize) << level) - 1;
}

void latLongToPixelXY(double latitude, double longitude, unsigned level, uint64_t& pixelX, uint64_t& pixelY) {
    latitude = std::clamp(latitude, kGeoMinLatitude, kGeoMaxLatitude);
    longitude = std::clamp(longitude, kGeoMinLongitude, kGeoMaxLongitude);
    const double x = (longitude + 180) / 360;
    const double s = std::sin(latitude * M_PI / 180);
    const double y = 0.5 - std::log((1 + s) / (1 - s)) / (4 * M_PI);
    const double size = mapSize(level);
    pixelX = toPixel(x * size + 0.5, level);
    pixelY = toPixel(y * size + 0.5, level);
}

void pixelXYToLatLong(uint64_t pixelX, uint64_t pixelY, unsigned level, double& latitude, double& longitude) {
    const uint64_t largest = maxPixelXY(level);
    const double size = mapSize(level);
    const double x = double(std::min(pixelX, largest)) / size - 0.5;
    const double y = 0.5 - double(std::min(pixelY, largest)) / size;
    latitude = 90 - 360 * std::atan(std::exp(-2 * M_PI * y)) / M_PI;
    longitude = 360 * x;
}

KvGeoQuadKey tileXYToQuadKey(uint32_t tileX, uint32_t tileY, unsigned level) {
    if (outsideLevel(tileX, level) || outsideLevel(tileY, level)) return {};
    // No key has more digits; a deeper level is not spelt out only to be refused.
    if (level == 0 || level > kMaxQuadKeyLevel) return {};
    std::string digits;
    digits.reserve(level);
    for (unsigned i = level; i >= 1; --i) {
        const uint32_t mask = uint32_t(1) << (i - 1);
        char digit = '0';
        if (tileX & mask) digit += 1;
        if (tileY & mask) digit += 2;
        digits.push_back(digit);
    }
    return KvGeoQuadKey(digits);
}

void quadKeyToTileXY(const KvGeoQuadKey& quadKey, uint32_t& tileX, uint32_t& tileY, unsigned& level) {
    tileX = tileY = 0;
    level = quadKey.length();
    // Only a key that is not valid could be longer; its digits would shift out of range.
    if (level > kMaxQuadKeyLevel) throw std::invalid_argument("Invalid QuadKey digit sequence.");
    for (unsigned i = 0; i < level; ++i) {
        const uint32_t mask = uint32_t(1) << (level - 1 - i);
        switch (quadKey[i]) {
            case '0': break;
            case '1': tileX |= mask; break;
            case '2': tileY |= mask; break;
            case '3':
                tileX |= mask;
                tileY |= mask;
                break;
            default: throw std::invalid_argument("Invalid QuadKey digit sequence.");
        }
    }
}

std::array<KvGeoLatLong, 4> tileCornersLatLong(uint32_t tileX, uint32_t tileY, unsigned level, uint32_t tileWidth) {
    const uint64_t originX = uint64_t(tileX) * kGeoTileSize, originY = uint64_t(tileY) * kGeoTileSize;
    KvGeoLatLong origin, far;
    pixelXYToLatLong(originX, originY, level, origin.latitude, origin.longitude);
    pixelXYToLatLong(originX + tileWidth, originY + tileWidth, level, far.latitude, far.longitude);
    return {{{origin.latitude, origin.longitude},
             {origin.latitude, far.longitude},
             {far.latitude, far.longitude},
             {far.latitude, origin.longitude}}};
}

bool tileCornersInDrawing(const KvDbGeoData& geoData, uint32_t tileX, uint32_t tileY, unsigned level,
                          uint32_t tileWidth, KvArray<KvGePoint3d>& corners) {
    // The reference point is the design point's place: at its altitude a corner lands on the
    // design point's ground elevation.
    const double altitude = geoData.referencePoint().z;
    corners.assign(4, KvGePoint3d());
    bool all = true;
    const std::array<KvGeoLatLong, 4> latLong = tileCornersLatLong(tileX, tileY, level, tileWidth);
    for (size_t i = 0; i < latLong.size(); ++i) {
        const KvGePoint3d lonLatAlt(latLong[i].longitude, latLong[i].latitude, altitude);
        if (geoData.transformFromLonLatAlt(lonLatAlt, corners[i]) != Drxl::eOk) all = false;
    }
    return all;
}

bool polygonsOverlap(const KvArray<KvGePoint3d>& a, const KvArray<KvGePoint3d>& b, KvGePoint2d& witness,
                     bool* aInsideB) {
    if (aInsideB) *aInsideB = true;
    bool found = false;
    for (const KvGePoint3d& vertex : a) {
        if (pointInPolygon(vertex, b)) {
            witness = {vertex.x, vertex.y};
            found = true;
        } else if (aInsideB) {
            *aInsideB = false;
        }
    }
    if (found) return true;
    for (const KvGePoint3d& vertex : b) {
        if (pointInPolygon(vertex, a)) {
            witness = {vertex.x, vertex.y};
            return true;
        }
    }
    const std::vector<KvGeLineSeg2d> edgesA = edgesOf(a);
    for (const KvGeLineSeg2d& edgeB : edgesOf(b)) {
        for (const KvGeLineSeg2d& edgeA : edgesA) {
            KvGePoint2d crossing;
            if (edgeB.intersectWith(edgeA, crossing, KvGeContext::gTol)) {
                witness = crossing;
                return true;
            }
        }
    }
    return false;
}
