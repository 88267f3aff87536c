/*
 * Pairs a map type with a quad key and orders such pairs, so that they can serve as keys of a
 * sorted container.
 */
#include "tiles/core/tile_key.h"

#include <utility>

KvGeoTileKey::KvGeoTileKey() : mapType(kOff) {}

KvGeoTileKey::KvGeoTileKey(KvGeoMapType type, const KvGeoQuadKey& key) : mapType(type), quadKey(key) {}

KvGeoTileKey::KvGeoTileKey(const KvGeoTileKey& other) : mapType(other.mapType), quadKey(other.quadKey) {}

// Leaves the source as a default-constructed key: kOff here, and an empty quad key through the
// quad key's own move.
KvGeoTileKey::KvGeoTileKey(KvGeoTileKey&& other) noexcept
    : mapType(other.mapType), quadKey(std::move(other.quadKey)) {
    other.mapType = kOff;
}

KvGeoTileKey& KvGeoTileKey::operator=(const KvGeoTileKey& other) {
    mapType = other.mapType;
    if (this != &other) quadKey = other.quadKey;
    return *this;
}

KvGeoTileKey& KvGeoTileKey::operator=(KvGeoTileKey&& other) noexcept {
    if (this != &other) {
        mapType = other.mapType;
        quadKey = std::move(other.quadKey);
        other.mapType = kOff;
    }
    return *this;
}

KvGeoTileKey::~KvGeoTileKey() = default;

// The quad key decides only between equal types: a kAerial key sorts before a kRoad key whatever
// their digits.
bool KvGeoTileKey::operator<(const KvGeoTileKey& other) const {
    if (mapType != other.mapType) return static_cast<int32_t>(mapType) < static_cast<int32_t>(other.mapType);
    return quadKey < other.quadKey;
}
