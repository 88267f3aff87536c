/*
 * Holds the steps that metadata-based providers share: fetching and parsing the document, getting
 * proxies known, rotating the tile servers and loading the logo. initialize drives a load: the
 * derived class's loadMetadata fills the fields, usually by way of requestMetadata, and then a
 * tile URL is tried for each server. The parsed document and the logo pixels belong to the
 * provider and are freed with it. The server counter is atomic because worker threads advance it;
 * the other fields have no lock, so a load must not overlap with tile requests.
 */
#include "tiles/providers/map_provider.h"

#include <cjson/cJSON.h>

#include "draxel/image_services.h"
#include "platform/letter_case.h"
#include "tiles/net/http_request.h"
#include "tiles/net/proxy_cache.h"
#include "tiles/core/tile_settings.h"
#include "util/text/utf8.h"

namespace {

constexpr int kPngFormat = 2;

// An integer number of a JSON value, kept inside the 32-bit range (the service's numbers are
// small; anything else must not overflow a cast).
int32_t toInt(double value) {
    if (!(value == value)) return 0;  // NaN
    if (value >= 2147483647.0) return 2147483647;
    if (value <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int32_t>(value);
}

// A GET for the main thread: the whole of it is bounded, not only its stalls, so a service that
// trickles a byte now and then fails like a dead one instead of holding the host.
void prepareGet(KvGeoHTTPRequest& request, const std::string& url, size_t maxBytes) {
    request.setMethod(kHttpGet);
    request.setUrl(fromUtf8(url));
    request.setTimeout(tiles_settings::providerTimeoutMs());
    // A limit of 0 leaves the request's own body limit in place.
    if (maxBytes) request.setMaxBodyBytes(maxBytes);
}

}  // namespace

bool isHttpsUrl(const std::string& url) {
    return platform::startsWithAsciiNoCase(url, "https://");
}

// The inserted text is not searched again, and a token that occurs twice needs two calls. When the
// token is absent, text stays unchanged.
bool replaceToken(std::string& text, const std::string& token, const std::string& replacement) {
    const size_t at = text.find(token);
    if (at == std::string::npos) return false;
    text.replace(at, token.size(), replacement);
    return true;
}

bool parseCoverageAreas(KvGeoAttribution& attribution, const cJSON* value) {
    if (!cJSON_IsArray(value)) return false;
    const cJSON* element = nullptr;
    cJSON_ArrayForEach(element, value) {
        const cJSON* bbox = cJSON_GetObjectItem(element, "bbox");
        const cJSON* zoomMax = cJSON_GetObjectItem(element, "zoomMax");
        const cJSON* zoomMin = cJSON_GetObjectItem(element, "zoomMin");
        // A malformed area is skipped without failing the whole array, so the result can be true
        // with no area appended.
        if (!cJSON_IsArray(bbox) || cJSON_GetArraySize(bbox) != 4 || !cJSON_IsNumber(zoomMax) ||
            !cJSON_IsNumber(zoomMin))
            continue;
        double box[4];
        bool numbers = true;
        for (int i = 0; i < 4; ++i) {
            const cJSON* n = cJSON_GetArrayItem(bbox, i);
            numbers = numbers && cJSON_IsNumber(n);
            // Once one entry is not a number, the rest are set to 0 without touching n, which may
            // not hold a number.
            box[i] = numbers ? n->valuedouble : 0;
        }
        if (!numbers) continue;
        // bbox is south, west, north, east.
        attribution.coverageAreas.push_back({box[1], box[0], double(toInt(zoomMax->valuedouble)), box[3], box[2],
                                             double(toInt(zoomMin->valuedouble))});
    }
    return true;
}

// The pointer is taken by reference because the old image is freed and replaced. A logo 101 pixels
// wide moves into columns 0 to 100 of one 102 wide. If no wider image can be made, the caller
// keeps the odd one and still has to free it.
void padLogoToEvenWidth(KvGiPixlaImage*& image) {
    if (!image || image->width() % 2 == 0) return;
    KvMvIntImgServices* services = getMvIntImgServices();
    if (!services) return;
    KvGiPixlaImage* wider =
        services->createImage(image->width() + 1, image->height(), image->dataModel(), image->pixelType());
    if (!wider) return;
    wider->paste(*image, 0, 0);
    services->freeImage(image);
    image = wider;
}

KvGeoMapProvider::KvGeoMapProvider() = default;

KvGeoMapProvider::~KvGeoMapProvider() {
    cJSON_Delete(m_metadata);
    delete[] m_logo.pixels;
}

// The upper bound is applied last, so it wins if the two ever cross. With a range of 1 to 19,
// level 0 becomes 1 and level 25 becomes 19.
unsigned KvGeoMapProvider::clampLevel(unsigned level) const {
    const unsigned atLeast = level < m_minZoom ? m_minZoom : level;
    return atLeast > m_maxZoom ? m_maxZoom : atLeast;
}

std::string KvGeoMapProvider::nextSubdomain() {
    const size_t n = m_subdomains.size();
    if (n == 0) return {};
    size_t current = m_currentSubdomain.load();
    size_t next;
    do {
        next = (current + 1) % n;
    } while (!m_currentSubdomain.compare_exchange_weak(current, next));
    return m_subdomains[next];
}

cJSON* KvGeoMapProvider::requestMetadata(KvGeoMapType mapType, const std::string& url) {
    // A status of 0 remains when the request never completes, which tells a dead connection from
    // an HTTP refusal.
    m_status = 0;
    if (mapType == kOff) return nullptr;
    KvGeoHTTPRequest request;
    prepareGet(request, url, tiles_settings::kMaxMetadataBytes);
    request.perform();
    if (request.state() == kRequestDone) m_status = static_cast<int32_t>(request.responseCode());
    if (m_status != 200) return nullptr;
    // What metadata that came over https names is taken over https only.
    m_httpsOnly = request.answeredOverHttps();
    KvGeoMemoryStream* body = request.responseBody();
    cJSON* document = nullptr;
    if (body && body->getSize() > 0) document = cJSON_ParseWithLength(body->getData(), body->getSize());
    if (!document) {
        // An answer that is not the metadata counts as refused.
        m_status = 401;
        return nullptr;
    }
    // The previous document is freed only once the new one has parsed, so a failed request leaves
    // it intact. A pointer returned earlier becomes invalid here.
    cJSON_Delete(m_metadata);
    m_metadata = document;
    return document;
}

bool KvGeoMapProvider::initialize(KvGeoMapType mapType) {
    if (mapType == kOff) {
        m_status = 200;
        return true;
    }
    if (!loadMetadata(mapType)) {
        // With the type at kOff, the provider no longer matches keys of the type that failed to
        // load.
        m_mapType = kOff;
        return false;
    }
    // Built after loadMetadata because tileUrl refuses a key whose type differs from m_mapType.
    const KvGeoTileKey probeKey(m_mapType, KvGeoQuadKey("0"));
    KvGeoProxyCache* cache = KvGeoProxyCache::get();
    for (size_t i = 0; i < m_subdomains.size(); ++i) {
        // Each call moves the rotation on by one, so as many calls as there are servers reach each
        // of them once, even when a URL comes back empty. The outcome of a probe does not change
        // the result of initialize.
        const std::string url = tileUrl(probeKey);
        if (url.empty()) continue;
        const KvString wideUrl = fromUtf8(url);
        ProxyAddress known;
        if (cache && cache->findProxyForUrl(wideUrl, known)) continue;
        const KvArray<ProxyAddress> proxies = getSystemProxies(wideUrl);
        if (proxies.empty()) continue;
        if (cache && cache->isKnownProxy(proxies.front())) {
            cache->setProxyForUrl(wideUrl, proxies.front());
            continue;
        }
        // May prompt; records in the cache whatever worked.
        KvGeoHTTPRequest probe;
        prepareGet(probe, url, tiles_settings::kMaxTileBytes);
        probe.perform();
    }
    return true;
}

const KvGiImageBGRA32* KvGeoMapProvider::logoImage() {
    // Non-null pixels mark the logo as loaded. A failure leaves them null, so the next call tries
    // the download again; the returned pointer is to a member and is never null.
    if (m_logo.pixels) return &m_logo;
    KvMvIntImgServices* services = getMvIntImgServices();
    if (!services || m_logoUri.empty()) return &m_logo;
    if (m_httpsOnly && !isHttpsUrl(m_logoUri)) return &m_logo;
    KvGeoHTTPRequest request;
    prepareGet(request, m_logoUri, tiles_settings::kMaxLogoBytes);
    if (m_httpsOnly) request.setHttpsOnly();
    if (!request.perform() || request.state() != kRequestDone || request.responseCode() != 200) return &m_logo;
    KvGeoMemoryStream* body = request.responseBody();
    // A logo is a small picture; a huge one is refused from its header, before its pixels.
    KvGiPixlaImage* decoded = services->decode(body->getData(), body->getSize(), kPngFormat,
                                               tiles_settings::kMaxLogoPixels, tiles_settings::kMaxLogoPixels);
    if (decoded) {
        padLogoToEvenWidth(decoded);
        KvGiImageBGRA32 converted;
        // The result goes to a local first, so a failed conversion leaves m_logo as it was. The
        // destructor releases these pixels with delete[], so the array has to come from new[].
        if (kvgiPixlaImageToKvGiImageBGRA32(*decoded, converted)) m_logo = converted;
        services->freeImage(decoded);
    }
    return &m_logo;
}
