/*
 * Turns a map type and a service key into a metadata URL, downloads that document and keeps what
 * tile URLs are later built from. loadMetadata comes first: it clears the template and the width,
 * requests the document through the base class and hands it to readMetadata, which fills in the
 * template, servers, zoom range, attributions and logo address. tileUrl then fills a copy of the
 * template for one tile key, taking the next server in turn. An empty string means there is no
 * URL, so callers test for it before making a request.
 */
#include "tiles/providers/imagery_map_provider.h"

#include <cjson/cJSON.h>

#include "tiles/core/tile_settings.h"
#include "util/text/utf8.h"

namespace {

// Types without a case of their own get the road set, kOff among them; requestMetadata turns kOff
// away before anything is sent.
const char* imagerySet(KvGeoMapType type) {
    switch (type) {
        case kAerial: return "Aerial";
        case kHybrid: return "AerialWithLabels";
        default: return "Road";
    }
}

// The key goes into a query: anything but unreserved characters is escaped, so a key cannot
// add parameters or cut the URL.
std::string queryEscape(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The byte has to be unsigned: a UTF-8 byte above 127 could be negative as a plain char, and
    // its shifted value would index outside hex. A plus sign, 0x2B, splits into 2 and 11 and
    // becomes "%2B".
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// A host name or address with an optional port: nothing that could change the URL's path,
// user or scheme.
bool plainHost(const std::string& host) {
    if (host.empty()) return false;
    for (unsigned char c : host)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
              c == ':' || c == '[' || c == ']'))
            return false;
    return true;
}

// Whole numbers of the metadata, kept inside the unsigned 32-bit range.
uint32_t toUnsignedValue(double value) {
    // The negated test also catches NaN, which compares false with everything, so it gives 0 like
    // a negative number. Converting a double that does not fit is undefined, hence the upper test;
    // 19.7 becomes 19.
    if (!(value > 0)) return 0;
    if (value >= 4294967295.0) return 4294967295u;
    return static_cast<uint32_t>(value);
}

}  // namespace

std::string KvGeoImageryMapProvider::metadataUrl(const std::string& host, KvGeoMapType mapType,
                                                 const std::string& key) {
    if (!plainHost(host)) return {};
    std::string url = "https://" + host +
                      "/REST/v1/Imagery/Metadata/{imageryset}?format={format}&include=ImageryProviders"
                      "&output=json&key={key}";
    // The key goes in first, yet it cannot catch the later replacements: queryEscape turns its
    // braces into %7B and %7D, so no token survives in it.
    if (!replaceToken(url, "{key}", queryEscape(key)) || !replaceToken(url, "{imageryset}", imagerySet(mapType)) ||
        !replaceToken(url, "{format}", "jpeg"))
        return {};
    return url;
}

bool KvGeoImageryMapProvider::loadMetadata(KvGeoMapType mapType) {
    m_mapType = mapType;
    // Cleared before the request so that a failed load leaves no template of the previous map
    // type; tileUrl finds no token in an empty one and returns no URL.
    m_template.clear();
    m_imageWidth = 0;

    const std::string url = metadataUrl(toUtf8(tiles_settings::imageryMetadataHost()), mapType, m_key);
    if (url.empty()) return false;
    m_imageFormat = 1;  // JPEG

    const cJSON* document = requestMetadata(mapType, url);
    if (m_status != 200 || !document) return false;
    return readMetadata(document);
}

bool KvGeoImageryMapProvider::readMetadata(const cJSON* document) {
    // Member names match without regard to case (cJSON_GetObjectItem), the first match winning.
    m_logoUri.clear();
    const cJSON* logo = cJSON_GetObjectItem(document, "BrandLogoUri");
    if (cJSON_IsString(logo)) m_logoUri = logo->valuestring;

    const cJSON* sets = cJSON_GetObjectItem(document, "resourceSets");
    if (!cJSON_IsArray(sets)) return false;
    // Only the first resource of the first set is read. cJSON_GetArrayItem gives null for an empty
    // array, hence the null tests.
    const cJSON* firstSet = cJSON_GetArrayItem(sets, 0);
    const cJSON* resources = firstSet ? cJSON_GetObjectItem(firstSet, "resources") : nullptr;
    if (!cJSON_IsArray(resources)) return false;
    const cJSON* resource = cJSON_GetArrayItem(resources, 0);
    if (!resource) return false;

    m_attributions.clear();
    const cJSON* providers = cJSON_GetObjectItem(resource, "imageryProviders");
    if (cJSON_IsArray(providers)) {
        const cJSON* provider = nullptr;
        cJSON_ArrayForEach(provider, providers) {
            const cJSON* text = cJSON_GetObjectItem(provider, "attribution");
            const cJSON* areas = cJSON_GetObjectItem(provider, "coverageAreas");
            if (!cJSON_IsString(text) || !areas) continue;
            KvGeoAttribution attribution;
            if (!parseCoverageAreas(attribution, areas)) continue;
            std::vector<wchar_t> wide;
            utf8ToWide(text->valuestring, wide);
            // Keeps size() - 1 below from wrapping round on an empty vector. The last element is
            // left out because KvString carries its own length.
            if (wide.empty()) continue;
            attribution.text.assign(wide.data(), wide.size() - 1);
            m_attributions.push_back(std::move(attribution));
        }
    }

    const cJSON* imageUrl = cJSON_GetObjectItem(resource, "imageUrl");
    if (!imageUrl) return false;
    if (cJSON_IsString(imageUrl)) m_template = std::string(imageUrl->valuestring) + "&n=z";

    const cJSON* width = cJSON_GetObjectItem(resource, "imageWidth");
    const cJSON* zoomMin = cJSON_GetObjectItem(resource, "zoomMin");
    const cJSON* zoomMax = cJSON_GetObjectItem(resource, "zoomMax");
    // A width that is missing or not a number stays at the 0 set by loadMetadata, which means that
    // the provider names none.
    if (cJSON_IsNumber(width)) m_imageWidth = toUnsignedValue(width->valuedouble);
    if (cJSON_IsNumber(zoomMin)) m_minZoom = toUnsignedValue(zoomMin->valuedouble);
    if (cJSON_IsNumber(zoomMax)) m_maxZoom = toUnsignedValue(zoomMax->valuedouble);

    m_subdomains.clear();
    const cJSON* subdomains = cJSON_GetObjectItem(resource, "imageUrlSubdomains");
    // Only an array names servers; the members of an object are not a list of them.
    if (cJSON_IsArray(subdomains)) {
        const cJSON* subdomain = nullptr;
        cJSON_ArrayForEach(subdomain, subdomains) {
            if (cJSON_IsString(subdomain)) m_subdomains.emplace_back(subdomain->valuestring);
        }
    }
    // The counter holds the server last handed out, so with several servers the next call returns
    // entry 1, and with a single one entry 0.
    m_currentSubdomain.store(0);

    replaceToken(m_template, "{culture}", "en-us");
    return true;
}

std::string KvGeoImageryMapProvider::tileUrl(const KvGeoTileKey& key) {
    // Tested before nextSubdomain, so a key of another map type does not use up a server's turn.
    if (key.mapType != m_mapType) return {};
    const std::string subdomain = nextSubdomain();
    if (subdomain.empty()) return {};
    std::string url = m_template;
    if (!replaceToken(url, "{quadkey}", key.quadKey) || !replaceToken(url, "{subdomain}", subdomain)) return {};
    // Metadata that came over https does not send tiles over cleartext; no URL means no request.
    if (m_httpsOnly && !isHttpsUrl(url)) return {};
    return url;
}
