#pragma once
// The provider of the imagery metadata service: its metadata document names the tile URL
// template, the tile servers, the zoom range, the attributions and the brand logo.

#include "tiles/providers/map_provider.h"

class KvGeoImageryMapProvider : public KvGeoMapProvider {
public:
    std::string tileUrl(const KvGeoTileKey& key) override;
    std::string name() override { return "imagery"; }
    bool loadMetadata(KvGeoMapType mapType) override;
    // Takes what the metadata document says (the second half of loadMetadata, after the
    // request): false when it lacks the resource or its tile URL.
    bool readMetadata(const cJSON* document);

    // The metadata URL of the map type for the metadata host and key; empty when the host is
    // not a plain host[:port].
    static std::string metadataUrl(const std::string& host, KvGeoMapType mapType, const std::string& key);
};
