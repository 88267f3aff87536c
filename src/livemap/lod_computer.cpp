#include "livemap/lod_computer.h"

#include <algorithm>
#include <cmath>

#include "draxel/geo_data.h"
#include "draxel/viewport.h"
#include "livemap/tile_system.h"
#include "tiles/providers/map_provider.h"
#include "util/host/viewport_helpers.h"

namespace {

constexpr double kEarthRadius = 6378137;

uint32_t lowestLevel(const KvGeoMapProvider* provider) { return provider ? provider->minZoom() : 0; }

// The view's size in pixels as its height, aspect and pixel size give it. False for a viewport
// whose pixel rectangle is empty, or whose sizes give no finite positive pixel count.
bool viewPixels(const KvViewport& view, double& wPix, double& hPix) {
    int left = 0, top = 0, right = 0, bottom = 0;
    viewportWindowRect(&view, left, top, right, bottom);
    if (right <= left || bottom <= top || view.pixelWidth() <= 0 || view.pixelHeight() <= 0) return false;
    double px = 0, py = 0;
    view.pixelSize(px, py);
    if (!(px > 0) || !(py > 0)) return false;
    const double h = view.viewHeight(), a = view.aspectRatio();
    hPix = h / py;
    wPix = a * h / px;
    return std::isfinite(hPix) && std::isfinite(wPix) && hPix > 0 && wPix > 0;
}

}  // namespace

double groundResolution(double latitude, unsigned level) {
    const double c = std::cos(latitude * M_PI / 180);
    return ((c * 2) * M_PI * kEarthRadius) / mapSize(level);
}

uint32_t nearestLevel(double resolution, double latitude, uint32_t zoomMin, uint32_t zoomMax) {
    uint32_t result = zoomMin;
    if (zoomMin > zoomMax || !std::isfinite(resolution) || resolution < 0 || !std::isfinite(latitude)) return result;
    // Every level is coarser than a pixel of no size: the finest one is nearest.
    if (resolution == 0) return zoomMax;
    double best = 1e9;
    for (uint32_t level = zoomMin;; ++level) {
        const double g = groundResolution(latitude, level);
        const double difference = std::fabs(resolution - g);
        // Strictly smaller: a tie keeps the lower level.
        if (best > difference) {
            best = difference;
            result = level;
        } else if (g < resolution) {
            // Finer levels only move further away, however wide a range the service claims.
            break;
        }
        if (level == zoomMax) break;
    }
    return result;
}

uint32_t KvGeoMinimumLODComputer::computeLOD(const KvDbGeoData*, const KvViewport*, const KvGeoMapProvider* provider,
                                             const KvArray<KvGePoint3d>&) {
    return lowestLevel(provider);
}

uint32_t KvGeoResolutionLODComputer::computeLOD(const KvDbGeoData* geoData, const KvViewport* view,
                                                const KvGeoMapProvider* provider, const KvArray<KvGePoint3d>& region) {
    const uint32_t lowest = lowestLevel(provider);
    if (!view || !geoData || !provider || region.size() < 3) return lowest;
    // A viewport without pixels has no pixel size to match: no level of its own.
    double wPix = 0, hPix = 0;
    if (!viewPixels(*view, wPix, hPix)) return lowest;

    KvGePoint3d lonLatAlt;
    geoData->transformToLonLatAlt(geoData->designPoint(), lonLatAlt);
    const double latitude = std::clamp(lonLatAlt.y, kGeoMinLatitude, kGeoMaxLatitude);
    // The region is the view's corners on the ground: its first and third points span a
    // diagonal.
    const double diagonal = (region[0] - region[2]).length();
    const double resolution = geoData->horizontalUnitScale() * diagonal / std::sqrt(wPix * wPix + hPix * hPix);
    return nearestLevel(resolution, latitude, provider->minZoom(), provider->maxZoom());
}
