// Any bytes as the imagery service's metadata answer: the provider takes what it can, and
// its tile URLs and zoom clamp keep to what it took.

#include <cjson/cJSON.h>

#include <cstdlib>

#include "tiles/providers/imagery_map_provider.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cJSON* document = cJSON_ParseWithLength(reinterpret_cast<const char*>(data), size);
    if (!document) return 0;
    KvGeoImageryMapProvider provider;
    if (provider.readMetadata(document)) {
        const KvGeoTileKey key(kOff, KvGeoQuadKey("0123"));
        for (size_t i = 0; i <= provider.subdomains().size(); ++i) {
            const std::string url = provider.tileUrl(key);
            if (!url.empty() && url.find("0123") == std::string::npos) std::abort();
        }
        for (unsigned level : {0u, 1u, 12u, 23u, 4294967295u}) {
            const unsigned clamped = provider.clampLevel(level);
            if (provider.minZoom() <= provider.maxZoom() &&
                (clamped < provider.minZoom() || clamped > provider.maxZoom()))
                std::abort();
        }
        for (const KvGeoAttribution& a : provider.attributions())
            for (const KvGeoCoverageArea& area : a.coverageAreas) (void)area.maxZoom;
    }
    cJSON_Delete(document);
    return 0;
}
