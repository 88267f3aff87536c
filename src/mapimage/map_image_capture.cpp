#include "mapimage/map_image_capture.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "document/doc_info.h"
#include "draxel/db_extents.h"
#include "draxel/documents.h"
#include "draxel/geo_data.h"
#include "draxel/gs.h"
#include "draxel/viewport.h"
#include "livemap/attributions_image.h"
#include "livemap/geo_data_access.h"
#include "livemap/tile_cache.h"
#include "livemap/tile_coverage.h"
#include "tiles/pipeline/blocking_downloader.h"
#include "tiles/providers/map_provider_registry.h"
#include "tiles/core/progress_meter.h"
#include "tiles/pipeline/tile_download_manager.h"
#include "util/module/module_strings.h"
#include "util/host/viewport_helpers.h"

namespace {

constexpr unsigned kDownloadingText = 2659;  // "Downloading..."
// A smaller side than one pixel is drawn this many pixels wide.
constexpr double kSmallestSide = 200;
constexpr double kZeroSide = 0.000001;
// Pixels per drawing unit when no tile's extents can be had.
constexpr double kFallbackDensity = 0.1;

// The tiles' density: the provider's image width over the drawing width of the tile nearest
// the region's centre (ties to the lower key). Tiles of one level differ in drawing width
// across a large region, and the set is ordered by address, so its first tile would give a
// size that changes from run to run.
double pixelsPerUnit(const KvGeoTileSet& tiles, const KvArray<KvGePoint3d>& region, const KvGeoMapProvider& provider) {
    double cx = 0, cy = 0;
    for (const KvGePoint3d& p : region) {
        cx += p.x / double(region.size());
        cy += p.y / double(region.size());
    }
    const KvGeoTile* chosen = nullptr;
    double chosenWidth = 0, chosenDistance = 0;
    for (const KvGeoTileHandle& tile : tiles) {
        KvDbExtents extents;
        if (tile->getExtents(extents) != Drxl::eOk) continue;
        const KvGePoint3d lo = extents.minPoint(), hi = extents.maxPoint();
        const double dx = (lo.x + hi.x) / 2 - cx, dy = (lo.y + hi.y) / 2 - cy;
        const double distance = dx * dx + dy * dy;
        if (chosen && (distance > chosenDistance || (distance == chosenDistance && !(tile->key() < chosen->key()))))
            continue;
        chosen = tile.get();
        chosenWidth = hi.x - lo.x;
        chosenDistance = distance;
    }
    return chosen && chosenWidth > 0 ? provider.imageWidth() / chosenWidth : kFallbackDensity;
}

// The image's pixel size: the region's box at the density.
bool regionPixelSize(const KvArray<KvGePoint3d>& region, double density, KvDbExtents& extents, uint32_t& pixelWidth,
                     uint32_t& pixelHeight) {
    for (const KvGePoint3d& p : region) extents.addPoint(p);
    if (extents.isEmpty()) return false;
    const KvGePoint3d lo = extents.minPoint(), hi = extents.maxPoint();
    return mapImagePixelSize((hi.x - lo.x) * density, (hi.y - lo.y) * density, pixelWidth, pixelHeight);
}

bool hasPixels(const KvGiImageBGRA32* image) { return image && image->pixels && image->width && image->height; }

// Lifted towards the viewer so that the logo lies over the tiles.
double logoLift() {
    KvViewport* vp = currentViewport();
    return vp && vp->viewDirection().dotProduct(KvGeVector3d::kZAxis) < 0 ? -0.001 : 0.001;
}

}  // namespace

bool mapImagePixelSize(double width, double height, uint32_t& pixelWidth, uint32_t& pixelHeight) {
    if (!std::isfinite(width) || !std::isfinite(height)) return false;
    if (std::fabs(width) < kZeroSide || std::fabs(height) < kZeroSide) return false;
    if (width < 0 || height < 0) return false;
    if (width < 1 || height < 1) {
        // A size of 0.5 by 2 is scaled by 200 / 0.5 = 400 to 200 by 800. A thin one of 0.5 by 30
        // becomes 200 by 12000 and is refused by the size test below.
        const double scale = kSmallestSide / std::min(width, height);
        width *= scale;
        height *= scale;
    }
    // Checked before the conversion: a double beyond the unsigned range has no defined value,
    // and the host's images hold no more.
    if (!(width < kMaxMapImageSide + 1.0) || !(height < kMaxMapImageSide + 1.0)) return false;
    // The conversion truncates, which is why the test above allows for a fraction: 8192.9 passes
    // and becomes 8192.
    pixelWidth = static_cast<uint32_t>(width);
    pixelHeight = static_cast<uint32_t>(height);
    return pixelWidth != 0 && pixelHeight != 0;
}

bool renderMapImage(const KvArray<KvGePoint3d>& region, KvGiImageBGRA32& image, KvGePoint3d& origin,
                    KvGeVector3d& width, KvGeVector3d& height, const KvArray<KvGiDrawable*>& drawables,
                    double pixelsPerUnit) {
    if (drawables.empty()) return false;
    delete[] image.pixels;
    image = KvGiImageBGRA32();
    KvDbExtents extents;
    uint32_t pixelWidth = 0, pixelHeight = 0;
    if (!regionPixelSize(region, pixelsPerUnit, extents, pixelWidth, pixelHeight)) return false;
    return KvGeoImageUtil::generateImageFromLiveMapTiles(kvgsGetGsManager(), drawables, extents, pixelWidth,
                                                         pixelHeight, image, origin, width, height);
}

KvGeoCaptureStatus captureGeoMapImage(KvDbGeoMap* map, KvDbDatabase* database, const KvArray<KvGePoint3d>& region,
                                      KvGeoMapType mapType, unsigned level, int32_t levelOffset) {
    if (!map) return kCaptureNoMapObject;
    if (region.size() != 4) return kCaptureInvalidInput;
    KvGeoMapProvider* provider = providerFor(database, mapType);
    if (!provider) return kCaptureNoProvider;
    KvApDocManager* docs = kvDocManagerPtr();
    KvApDocument* doc = docs && database ? docs->document(database) : nullptr;
    KvGeoDocInfo* state = doc ? KvGeoDocInfo::get(doc) : nullptr;
    if (!state) return kCaptureInvalidInput;
    // Open for the whole capture.
    KvDbObjectPointer<KvDbGeoData> geo;
    if (!openGeoDataForRead(database, geo)) return kCaptureNoGeoData;

    const int64_t wanted = std::max<int64_t>(0, int64_t(level) + levelOffset);
    const unsigned captureLevel = provider->clampLevel(unsigned(std::min<int64_t>(wanted, UINT32_MAX)));
    const int k = int(int64_t(captureLevel) - int64_t(level));

    state->boundary();
    KvGeoDefaultTileOwner owner(database);
    KvGeoTileCache cache(&owner);
    KvGeoTileSet tiles;
    KvArray<KvString> texts;
    switch (collectTilesForRegion(cache, region, database, captureLevel, mapType, tiles, texts)) {
    case kCoverOk:
        break;
    case kCoverTooManyTiles:
        return kCaptureTooManyTiles;
    case kCoverNoStartTile:
        return kCaptureNoTiles;
    default:
        return kCaptureCoverFailed;
    }
    if (tiles.empty()) return kCaptureNoTiles;

    // The sizes are the cover's alone: an image larger than the host's answers before any
    // download. The logo's band is sized along the region's sides, and only when there is one.
    const KvGePoint3d &p0 = region[0], &p1 = region[1], &p2 = region[2];
    const double density = pixelsPerUnit(tiles, region, *provider);
    {
        KvDbExtents box;
        uint32_t boxWidth = 0, boxHeight = 0;
        if (!regionPixelSize(region, density, box, boxWidth, boxHeight)) return kCaptureRenderFailed;
    }
    uint32_t sideWidth = 0, sideHeight = 0;
    const bool sidesFit = mapImagePixelSize((p1 - p0).length() * density, (p2 - p1).length() * density, sideWidth,
                                            sideHeight);
    if (!sidesFit && hasPixels(provider->logoImage())) return kCaptureRenderFailed;

    // A pipeline of its own: the live map's shared one is not touched. Its destructor joins
    // the workers.
    std::unique_ptr<KvGeoTileDownloadManager> downloads(createTileDownloadManager());
    std::vector<KvGeoTileKey> keys;
    keys.reserve(tiles.size());
    for (const KvGeoTileHandle& tile : tiles) keys.push_back(tile->key());
    std::map<KvGeoTileKey, KvGeoImageWrapper> results;
    {
        // The object is only read while the main thread waits.
        const bool downgraded = map->isWriteEnabled() && map->downgradeOpen() == Drxl::eOk;
        KvGeoDefaultProgressMeter meter(int32_t(keys.size()), loadResourceString(kDownloadingText));
        KvGeoBlockingDownloader downloader(downloads.get(), &meter);
        results = downloader.download(keys, provider);
        if (downgraded) map->upgradeOpen();
    }
    if (results.size() < tiles.size()) return kCaptureImagesMissing;
    KvArray<KvGiDrawable*> drawables;
    drawables.reserve(tiles.size() + 1);
    for (const KvGeoTileHandle& tile : tiles) {
        auto it = results.find(tile->key());
        if (it == results.end()) return kCaptureImagesMissing;
        KvGiImageBGRA32 pixels = it->second.release();
        tile->setImage(pixels);
        tile->setCapture(true);
        drawables.push_back(tile.get());
    }

    const KvCmColor textColor = mapType == kRoad ? KvCmColor{0, 0, 0} : KvCmColor{255, 255, 255};

    // The logo band along the second side, the logo at the end of the first side.
    KvGeVector3d band = (p2 - p1) / 30;
    KvGeVector3d logoOffset;
    KvGeoAttributionsImage logoDrawable;
    const KvGiImageBGRA32* logo = provider->logoImage();
    if (hasPixels(logo)) {
        // Answered before the download, unless the logo came only now.
        if (!sidesFit) return kCaptureRenderFailed;
        const double lw = logo->width, lh = logo->height;
        band = (p2 - p1) * (0.75 * lh / sideHeight * std::ldexp(1.0, k));
        logoOffset = (p1 - p0) / (p1 - p0).length() * (lw * band.length() / lh);
        logoDrawable.setImage(*logo, p1 + band - logoOffset + KvGeVector3d(0, 0, logoLift()), logoOffset, -band);
        drawables.push_back(&logoDrawable);
    }
    map->imp()->setAttributions(&texts, p1 + band / 2 - logoOffset, textColor, band.length() / 4);

    KvGiImageBGRA32 image;
    KvGePoint3d origin;
    KvGeVector3d width, height;
    if (!renderMapImage(region, image, origin, width, height, drawables, density)) return kCaptureRenderFailed;
    // The object takes the pixels.
    map->imp()->setImage(image, origin, width, height);
    map->imp()->setBoundary(region);
    return kCaptureOk;
}
