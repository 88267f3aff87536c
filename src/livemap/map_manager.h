#pragma once
// The live map of one viewport. It chooses the level of detail, covers the viewport's ground
// region with tiles, shows them as transients under the drawing, asks the shared tile pipeline
// for the images it lacks without blocking, moves arriving images into their tiles, keeps the
// provider's logo and the attribution text in the viewport's corner, and tells its listeners
// when a batch of downloads is complete.
//
// A batch starts with update (a new required set, the keys still lacking an image) and closes
// as soon as nothing is pending: the tiles no longer required go, the overlays are redrawn and
// placed, the display is refreshed and the download-completed callbacks run. Tiles that stay
// required keep their transients and retired ones stay until the batch closes, so the viewport
// never shows a hole while images load.
//
// Main thread only. Downloads run on the pipeline's workers and come back through the host's
// run loop (the non-blocking downloader), so a delivery is a short main-thread step.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "draxel/db.h"
#include "draxel/ge.h"
#include "draxel/gi_draw.h"
#include "draxel/kv_core.h"
#include "livemap/geo_tile.h"
#include "livemap/lod_computer.h"
#include "livemap/tile_cache.h"
#include "livemap/transparent_image.h"
#include "tiles/core/image_wrapper.h"
#include "tiles/providers/map_provider.h"
#include "tiles/core/map_type.h"
#include "tiles/pipeline/non_blocking_downloader.h"
#include "tiles/core/quad_key.h"
#include "tiles/pipeline/tile_download_manager.h"

class KvApDocument;
class KvViewport;

class KvGeoMapManager : public KvGeoTileOwner {
public:
    // While no provider of the drawing and map type can be made, it is asked for again no
    // sooner than this: each attempt blocks the main thread on the imagery service.
    static constexpr std::chrono::milliseconds kProviderRetryInterval{30000};

    // The download manager is shared, not owned; it must outlive the map manager.
    KvGeoMapManager(KvViewport* viewport, KvGeoTileDownloadManager* downloads);
    // Takes every tile and overlay transient out of the viewports first, active or not: no
    // transient outlives the drawable it draws.
    ~KvGeoMapManager() override;
    KvGeoMapManager(const KvGeoMapManager&) = delete;
    KvGeoMapManager& operator=(const KvGeoMapManager&) = delete;

    // KvGeoTileOwner: the viewport's database.
    KvDbDatabase* database() override;

    // Owned from now on; null means the minimum policy.
    void setLODComputer(KvGeoLODComputer* policy);

    // Covers the viewport anew and starts a batch. Nothing while inactive, while paper space
    // itself is current (unless forced), or without a provider.
    void update();
    // Takes the shown tiles out first and places the retired ones where the drawing is now,
    // then update.
    void clearAndUpdate();
    // The tiles the viewport needs now; false (with none required) when they cannot be had.
    bool computeRequiredTiles(KvGeoTileSet& required);

    // The downloader's delivery, on the main thread: the image's pixels go into the tile.
    void onTileDownloaded(const KvGeoTileKey& key, KvGeoImageWrapper& image, bool ok);
    void onTileReady(const KvGeoTileHandle& tile, bool ok);
    void refreshTileTransient(const KvGeoTileHandle& tile);
    // Closes the batch when nothing is pending and the manager can show it; otherwise owes a
    // display refresh.
    void onDownloadsFinished();
    // The document became active again: the images that arrived meanwhile are drawn.
    void flushQueuedTiles();

    // Around a switch of layouts: the shown tiles are parked without transients, then shown
    // again.
    void suspendForLayoutSwitch();
    void resumeAfterLayoutSwitch();
    // Everything out of the viewport and the overlays deleted (entering the block editor).
    // Nothing while inactive.
    void reset();

    void insertTileTransients(const KvGeoTileSet& tiles);
    void eraseTileTransients(const KvGeoTileSet& tiles);
    // The viewport's number, once.
    KvArray<int> viewportNumbers() const;

    // What the exported queries read.
    std::set<KvGeoQuadKey> currentQuadKeys() const;
    // A deep copy of each shown tile's image (an empty image for a tile without one).
    std::map<KvGeoQuadKey, KvGeoImageWrapper> liveMapTiles() const;
    // Called, in ascending id, when a batch of downloads closes. The id is one above the
    // largest still registered (1 for the first).
    int32_t registerDownloadCompletedReactor(const std::function<void()>& callback);
    void removeDownloadCompletedReactor(int32_t id);
    size_t pendingDownloads() const { return m_downloader.pendingCount(); }

    // The logo and the attribution text in the viewport's bottom-right corner.
    void createLogoImage();
    void createAttributionImage();
    void showOverlayImages();
    void hideOverlayImages();
    void updateAttributionImage();
    void positionOverlayImages();

    // The fields the live-map reactor reads and writes.
    KvDbObjectId viewportId() const { return m_viewportId; }
    int viewportNumber() const { return m_viewportNumber; }
    KvGeoMapType mapType() const { return m_mapType; }
    void setMapType(KvGeoMapType type) { m_mapType = type; }
    bool isActive() const { return m_active; }
    void setActive(bool active) { m_active = active; }
    bool viewTagFlag() const { return m_viewTag; }
    void setViewTagFlag(bool flag) { m_viewTag = flag; }
    bool forceFlag() const { return m_force; }
    void setForceFlag(bool flag) { m_force = flag; }
    bool displayUpdatePending() const { return m_displayUpdate; }
    void clearDisplayUpdate() { m_displayUpdate = false; }
    bool hasParkedTiles() const { return !m_parked.empty(); }

    // For inspection.
    const KvGeoTileSet& shownTiles() const { return m_shown; }
    const KvGeoTileSet& retiredTiles() const { return m_retired; }
    const KvGeoTileSet& parkedTiles() const { return m_parked; }
    size_t queuedTileCount() const { return m_queued.size(); }
    uint32_t currentLevel() const { return m_level; }
    const KvArray<KvGePoint3d>& region() const { return m_region; }
    const KvArray<KvString>& attributionTexts() const { return m_attributions; }
    const KvGeoTransparentImage* logoDrawable() const { return m_logo.get(); }
    const KvGeoTransparentImage* attributionDrawable() const { return m_attributionImage.get(); }
    bool overlaysShown() const { return m_overlaysShown; }
    const KvGeoTileCache& tileCache() const { return m_cache; }
    // Tests shorten the wait between two attempts to make a provider.
    void setProviderRetryInterval(std::chrono::milliseconds interval) { m_providerRetry = interval; }

private:
    // The provider of the drawing and map type; a failed attempt is not repeated within the
    // retry interval, and shows the "Cannot load online maps" balloon once.
    KvGeoMapProvider* providerForUpdate();
    KvGeoMapProvider* provider();
    KvViewport* viewport() const;
    KvApDocument* document();
    bool blockEditing();
    void refreshViewportNumber();
    // Takes every transient out of the viewports, empties the tile sets and deletes the
    // overlays. everywhere: from every viewport (the destructor, whatever drawing is current).
    void discard(bool everywhere);
    void eraseTransientsOf(const KvGeoTileSet& tiles, const KvArray<int>& numbers);
    void freeAttributionPixels();

    KvGeoTileCache m_cache;
    KvDbObjectId m_viewportId;
    int m_viewportNumber = 0;
    bool m_viewTag = false;
    KvGeoMapType m_mapType = kOff;
    KvGeoTileSet m_shown;
    KvGeoTileSet m_retired;
    std::vector<KvGeoTileHandle> m_queued;
    KvGeoTileSet m_parked;
    KvGeoNonBlockingDownloader m_downloader;
    bool m_active = true;
    bool m_failure = false;
    bool m_displayUpdate = false;
    bool m_force = true;
    std::unique_ptr<KvGeoLODComputer> m_lod;
    uint32_t m_level = 0;
    KvArray<KvGePoint3d> m_region;
    KvArray<KvString> m_attributions;
    std::unique_ptr<KvGeoTransparentImage> m_logo;
    std::unique_ptr<KvGeoTransparentImage> m_attributionImage;
    bool m_overlaysShown = false;
    // Each registration has a serial of its own: an id removed during a walk and given again
    // to a new callback is not the callback the walk copied.
    struct Completed {
        uint64_t serial = 0;
        std::function<void()> callback;
    };
    std::map<int32_t, Completed> m_completedCallbacks;
    uint64_t m_nextSerial = 1;

    // The last failed attempt to make the provider, for which drawing and map type.
    bool m_providerFailed = false;
    KvGeoMapType m_failedType = kOff;
    std::chrono::steady_clock::time_point m_failedAt;
    std::chrono::milliseconds m_providerRetry = kProviderRetryInterval;
    // Gone with the manager: a download-completed callback may destroy it.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
