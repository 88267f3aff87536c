#pragma once
// Map providers: what the live map needs of the imagery service for one map type (tile URL
// template and servers, zoom range, tile width, attributions, brand logo), read from the
// service's metadata on the main thread.

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "draxel/gi_image.h"
#include "draxel/kv_core.h"
#include "tiles/core/map_type.h"
#include "tiles/core/tile_key.h"

struct cJSON;
class KvGiPixlaImage;

struct KvGeoCoverageArea {
    double westLongitude = 0;
    double southLatitude = 0;
    double maxZoom = 0;
    double eastLongitude = 0;
    double northLatitude = 0;
    double minZoom = 0;
};

struct KvGeoAttribution {
    std::vector<KvGeoCoverageArea> coverageAreas;
    KvString text;
};

// The provider error type; map-manager creation catches it.
class KvGeoMapProviderException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the download manager needs: a URL for a tile key, and the width of the provider's tile
// images (which bounds the images it decodes).
class KvGeoUrlProvider {
public:
    virtual std::string tileUrl(const KvGeoTileKey& key) = 0;
    virtual ~KvGeoUrlProvider() = default;
    // 0 when the provider names none.
    virtual uint32_t imageWidth() const { return 0; }
};

class KvGeoMapProvider : public KvGeoUrlProvider {
public:
    KvGeoMapProvider();
    ~KvGeoMapProvider() override;
    KvGeoMapProvider(const KvGeoMapProvider&) = delete;
    KvGeoMapProvider& operator=(const KvGeoMapProvider&) = delete;

    std::string tileUrl(const KvGeoTileKey& key) override = 0;
    // The name under which the provider's service key is kept.
    virtual std::string name() = 0;
    virtual bool loadMetadata(KvGeoMapType mapType) = 0;

    // Loads the metadata and probes each tile server once, so that proxies and their
    // credentials are known before the workers (which never prompt) fetch tiles.
    bool initialize(KvGeoMapType mapType);
    // GET of the metadata URL; the parsed document (kept for the provider's life) or null.
    cJSON* requestMetadata(KvGeoMapType mapType, const std::string& url);

    void setKey(const std::string& key) { m_key = key; }
    std::string key() const { return m_key; }
    unsigned clampLevel(unsigned level) const;
    std::string logoUrl() const { return m_logoUri; }
    // The logo, downloaded and decoded on the first call that succeeds; empty (null pixels)
    // while it cannot be had.
    const KvGiImageBGRA32* logoImage();

    uint32_t imageWidth() const override { return m_imageWidth; }
    uint32_t minZoom() const { return m_minZoom; }
    uint32_t maxZoom() const { return m_maxZoom; }
    KvGeoMapType mapType() const { return m_mapType; }
    int32_t imageFormat() const { return m_imageFormat; }
    const std::vector<KvGeoAttribution>& attributions() const { return m_attributions; }
    const std::vector<std::string>& subdomains() const { return m_subdomains; }
    const std::string& urlTemplate() const { return m_template; }
    int32_t metadataStatus() const { return m_status; }
    // The metadata came over https: the tiles and the logo it names are taken over https only.
    bool httpsOnly() const { return m_httpsOnly; }

protected:
    // The next tile server in turn, as one atomic step (workers call tileUrl too); empty when
    // there is none.
    std::string nextSubdomain();

    std::string m_key;
    std::string m_template;
    KvGiImageBGRA32 m_logo;
    uint32_t m_imageWidth = 0;
    uint32_t m_minZoom = 0;
    uint32_t m_maxZoom = 0;
    KvGeoMapType m_mapType = kOff;
    int32_t m_imageFormat = 0;
    std::vector<KvGeoAttribution> m_attributions;
    std::string m_logoUri;
    std::vector<std::string> m_subdomains;
    std::atomic<size_t> m_currentSubdomain{0};
    int32_t m_status = 0;
    bool m_httpsOnly = false;
    cJSON* m_metadata = nullptr;
};

// The URL's scheme is https (in any letter case).
bool isHttpsUrl(const std::string& url);

// Replaces the first occurrence of token; false when there is none.
bool replaceToken(std::string& text, const std::string& token, const std::string& replacement);
// Appends the good areas of a "coverageAreas" array; false when the value is not an array.
bool parseCoverageAreas(KvGeoAttribution& attribution, const cJSON* value);
// An image of odd width is replaced by one a pixel wider, its last column zero.
void padLogoToEvenWidth(KvGiPixlaImage*& image);
