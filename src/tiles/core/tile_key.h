#pragma once
// One tile of one map type.

#include "tiles/core/map_type.h"
#include "tiles/core/quad_key.h"
#include "util/module/export.h"

class MAPPIX_EXPORT KvGeoTileKey {
public:
    KvGeoTileKey();
    KvGeoTileKey(KvGeoMapType mapType, const KvGeoQuadKey& quadKey);
    KvGeoTileKey(const KvGeoTileKey& other);
    KvGeoTileKey(KvGeoTileKey&& other) noexcept;
    KvGeoTileKey& operator=(const KvGeoTileKey& other);
    KvGeoTileKey& operator=(KvGeoTileKey&& other) noexcept;
    ~KvGeoTileKey();

    // Map type first (as signed numbers), then the quad key.
    bool operator<(const KvGeoTileKey& other) const;

    KvGeoMapType mapType;
    KvGeoQuadKey quadKey;
};
