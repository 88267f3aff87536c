#include "livemap/map_manager.h"

#include <algorithm>
#include <utility>

#include "document/doc_info.h"
#include "statusbar/tray_item.h"
#include "draxel/documents.h"
#include "draxel/geo_data.h"
#include "draxel/gi_transient.h"
#include "draxel/viewport.h"
#include "livemap/geo_data_access.h"
#include "livemap/tile_coverage.h"
#include "tiles/providers/map_provider_registry.h"
#include "util/host/viewport_helpers.h"

namespace {

// Tiles lie under the drawing; the overlays over everything, in the direct short-term mode.
constexpr int kTileSubMode = -2;
constexpr int kOverlaySubMode = 112;

// The transient calls are skipped while the host has no transient manager.
KvGiTransientManager* transientManager() { return kvgiGetTransientManager(); }

}  // namespace

KvGeoMapManager::KvGeoMapManager(KvViewport* viewport, KvGeoTileDownloadManager* downloads)
    : m_cache(this),
      m_viewportId(viewportIdOf(viewport)),
      m_viewportNumber(viewport ? viewport->number() : 0),
      m_viewTag(viewportShows3dDrawing(viewport)),
      m_downloader(downloads),
      m_lod(std::make_unique<KvGeoMinimumLODComputer>()) {}

KvGeoMapManager::~KvGeoMapManager() {
    // Whatever document is current now: the viewports of an inactive drawing hold these
    // drawables too, and they go with this object.
    discard(true);
    // A callback still running on the stack (one that removed this manager) stops walking.
    m_alive.reset();
}

KvDbDatabase* KvGeoMapManager::database() { return m_viewportId.database(); }

void KvGeoMapManager::setLODComputer(KvGeoLODComputer* policy) {
    if (!policy) policy = new KvGeoMinimumLODComputer();
    if (policy != m_lod.get()) m_lod.reset(policy);
}

KvViewport* KvGeoMapManager::viewport() const { return findViewport(m_viewportId); }

KvApDocument* KvGeoMapManager::document() {
    KvDbDatabase* db = database();
    KvApDocManager* docs = kvDocManagerPtr();
    return db && docs ? docs->document(db) : nullptr;
}

bool KvGeoMapManager::blockEditing() {
    KvApDocument* doc = document();
    KvGeoDocInfo* state = doc ? KvGeoDocInfo::get(doc) : nullptr;
    return state && state->isBlockEditing();
}

KvGeoMapProvider* KvGeoMapManager::provider() { return providerFor(database(), m_mapType); }

KvGeoMapProvider* KvGeoMapManager::providerForUpdate() {
    // Without a registry (module unloading) nothing is tried, so no failure is noted.
    if (!KvGeoMapProviderRegistry::get() || m_mapType == kOff) return nullptr;
    // Making a provider blocks on the imagery service: a dead one must not cost every view
    // change that long.
    if (m_providerFailed && m_failedType == m_mapType &&
        std::chrono::steady_clock::now() - m_failedAt < m_providerRetry)
        return nullptr;
    if (KvGeoMapProvider* made = providerFor(database(), m_mapType)) {
        m_providerFailed = false;
        return made;
    }
    m_providerFailed = true;
    m_failedType = m_mapType;
    m_failedAt = std::chrono::steady_clock::now();
    notifyOnlineMapsLoadFailed(document());
    return nullptr;
}

void KvGeoMapManager::update() {
    if (!m_active) return;
    if (!m_force && isPaperSpaceActive()) return;
    m_force = false;
    KvGeoMapProvider* mapProvider = providerForUpdate();
    if (!mapProvider) return;

    createLogoImage();
    createAttributionImage();
    if (blockEditing()) {
        hideOverlayImages();
    } else {
        showOverlayImages();
    }

    KvViewport* vp = viewport();
    if (!vp) return;
    // A view that no longer carries the 3-D drawing tag draws differently: every tile again.
    const bool tagged = viewportShows3dDrawing(vp);
    if (m_viewTag && !tagged) {
        eraseTileTransients(m_shown);
        m_shown.clear();
    }
    m_viewTag = tagged;

    // On failure nothing is required: the whole map retires.
    KvGeoTileSet required;
    computeRequiredTiles(required);

    KvGeoTileSet fresh;
    for (const KvGeoTileHandle& tile : required)
        if (m_retired.erase(tile) == 0 && m_shown.count(tile) == 0) fresh.insert(tile);
    for (const KvGeoTileHandle& tile : m_shown)
        if (required.count(tile) == 0) m_retired.insert(tile);
    // The cover placed the required tiles; the retired ones still draw until the batch closes,
    // where the drawing's data and boundary are now.
    placeTiles(m_retired, database());
    // A new tile that the cache still held with its image draws at once.
    insertTileTransients(fresh);
    m_shown = std::move(required);

    if (balloonNotificationsOn()) removeGeoTrayItem();
    m_failure = false;

    std::set<KvGeoTileKey> missing;
    for (const KvGeoTileHandle& tile : m_shown)
        if (!tile->hasImage()) missing.insert(tile->key());
    m_downloader.requestTiles(
        missing, [this](const KvGeoTileKey& key, KvGeoImageWrapper& image, bool ok) { onTileDownloaded(key, image, ok); },
        mapProvider);
    onDownloadsFinished();
}

void KvGeoMapManager::clearAndUpdate() {
    eraseTileTransients(m_shown);
    m_shown.clear();
    // Called when the drawing changed: the tiles that draw until the batch closes go with it,
    // even when the update cannot run now.
    placeTiles(m_retired, database());
    update();
}

bool KvGeoMapManager::computeRequiredTiles(KvGeoTileSet& required) {
    if (blockEditing()) {
        // The set stays: update retires it, so it goes when the batch closes.
        eraseTileTransients(m_shown);
        kvedUpdateDisplay();
        return true;
    }
    required.clear();
    KvViewport* vp = viewport();
    if (!vp) return false;
    KvApDocument* doc = document();
    KvGeoDocInfo* state = doc ? KvGeoDocInfo::get(doc) : nullptr;
    if (!state) return false;
    state->boundary();

    KvDbDatabase* db = database();
    KvGeoMapProvider* mapProvider = provider();
    KvDbObjectId geoId;
    if (kvdbGetGeoDataObjId(db, geoId) != Drxl::eOk) return true;
    // The cover reads the provider's tile width and attributions.
    if (!mapProvider) return false;
    KvDbObjectPointer<KvDbGeoData> geo;
    openGeoDataForRead(db, geo);
    const KvDbGeoData* geoData = geo ? geo.object() : nullptr;

    viewRegionOnGeoPlane(vp, geoData, m_region);
    uint32_t level = m_lod->computeLOD(geoData, vp, mapProvider, m_region);
    level = std::max(level, mapProvider->minZoom());
    level = std::min(level, mapProvider->maxZoom());
    m_level = level;
    return collectTilesForRegion(m_cache, m_region, db, level, m_mapType, required, m_attributions) == kCoverOk;
}

void KvGeoMapManager::onTileDownloaded(const KvGeoTileKey& key, KvGeoImageWrapper& image, bool ok) {
    // Held for the call: a tile that left every set goes back to the pool with its image.
    KvGeoTileHandle tile = m_cache.acquire(key);
    if (tile && ok) {
        // Every copy of the wrapper sees it empty now.
        KvGiImageBGRA32 pixels = image.release();
        tile->setImage(pixels);
    }
    onTileReady(tile, ok);
}

void KvGeoMapManager::onTileReady(const KvGeoTileHandle& tile, bool ok) {
    if (!ok) m_failure = true;
    if (!m_active) {
        if (tile) m_queued.push_back(tile);
        return;
    }
    refreshTileTransient(tile);
    onDownloadsFinished();
}

void KvGeoMapManager::refreshTileTransient(const KvGeoTileHandle& tile) {
    // A tile that arrives after it left the shown set is not drawn.
    if (!tile || !tile->hasImage() || m_shown.count(tile) == 0) return;
    KvGiTransientManager* tm = transientManager();
    if (!tm || !viewport()) return;
    tm->updateTransient(tile.get(), viewportNumbers());
}

void KvGeoMapManager::onDownloadsFinished() {
    if (!m_active || !m_parked.empty() || m_downloader.pendingCount() > 0) {
        m_displayUpdate = true;
        return;
    }
    eraseTileTransients(m_retired);
    m_retired.clear();
    if (m_failure) notifyOnlineMapsLoadFailed(document());
    updateAttributionImage();
    positionOverlayImages();
    kvedUpdateDisplay();
    m_displayUpdate = false;

    // Callbacks removed by an earlier one are not called; ones added meanwhile wait for the
    // next batch. One that destroys this manager ends the walk.
    const std::map<int32_t, Completed> callbacks = m_completedCallbacks;
    const std::weak_ptr<int> alive = m_alive;
    for (const auto& [id, entry] : callbacks) {
        if (alive.expired()) return;
        auto it = m_completedCallbacks.find(id);
        if (it != m_completedCallbacks.end() && it->second.serial == entry.serial && entry.callback) entry.callback();
    }
}

void KvGeoMapManager::flushQueuedTiles() {
    if (m_queued.empty()) return;
    std::vector<KvGeoTileHandle> queued;
    queued.swap(m_queued);
    for (const KvGeoTileHandle& tile : queued) refreshTileTransient(tile);
    onDownloadsFinished();
}

void KvGeoMapManager::suspendForLayoutSwitch() {
    eraseTileTransients(m_retired);
    m_retired.clear();
    hideOverlayImages();
    if (m_shown.empty()) return;
    eraseTileTransients(m_shown);
    m_parked = std::move(m_shown);
    m_shown.clear();
}

void KvGeoMapManager::resumeAfterLayoutSwitch() {
    if (!m_parked.empty()) {
        // Tiles an update showed during the switch go with the set they were in; their
        // transients first, or they would outlive their tiles.
        KvGeoTileSet dropped;
        for (const KvGeoTileHandle& tile : m_shown)
            if (m_parked.count(tile) == 0) dropped.insert(tile);
        eraseTileTransients(dropped);
        m_shown = std::move(m_parked);
        m_parked.clear();
        // The drawing may have changed while they were parked.
        placeTiles(m_shown, database());
        insertTileTransients(m_shown);
    }
    showOverlayImages();
    m_force = true;
}

void KvGeoMapManager::reset() {
    if (!m_active) return;
    discard(false);
}

void KvGeoMapManager::discard(bool everywhere) {
    if (everywhere) {
        // An empty list of numbers reaches every viewport of every drawing.
        if (KvGiTransientManager* tm = transientManager()) {
            eraseTransientsOf(m_shown, {});
            eraseTransientsOf(m_retired, {});
            if (m_logo) tm->eraseTransient(m_logo.get(), {});
            if (m_attributionImage) tm->eraseTransient(m_attributionImage.get(), {});
        }
        m_overlaysShown = false;
    } else {
        eraseTileTransients(m_shown);
        eraseTileTransients(m_retired);
        hideOverlayImages();
    }
    m_shown.clear();
    m_retired.clear();
    // Parked tiles have no transients.
    m_parked.clear();
    freeAttributionPixels();
    m_logo.reset();
    m_attributionImage.reset();
}

void KvGeoMapManager::eraseTransientsOf(const KvGeoTileSet& tiles, const KvArray<int>& numbers) {
    KvGiTransientManager* tm = transientManager();
    if (!tm) return;
    for (const KvGeoTileHandle& tile : tiles) tm->eraseTransient(tile.get(), numbers);
}

void KvGeoMapManager::refreshViewportNumber() {
    if (KvViewport* vp = viewport()) m_viewportNumber = vp->number();
}

void KvGeoMapManager::insertTileTransients(const KvGeoTileSet& tiles) {
    if (tiles.empty()) return;
    refreshViewportNumber();
    KvGiTransientManager* tm = transientManager();
    if (!tm) return;
    const KvArray<int> numbers = viewportNumbers();
    for (const KvGeoTileHandle& tile : tiles) tm->addTransient(tile.get(), kKvGiMain, kTileSubMode, numbers);
    // This host draws freshly added transients with the others without being told.
}

void KvGeoMapManager::eraseTileTransients(const KvGeoTileSet& tiles) {
    if (tiles.empty() || !transientManager()) return;
    refreshViewportNumber();
    eraseTransientsOf(tiles, viewportNumbers());
}

KvArray<int> KvGeoMapManager::viewportNumbers() const { return KvArray<int>{m_viewportNumber}; }

std::set<KvGeoQuadKey> KvGeoMapManager::currentQuadKeys() const {
    std::set<KvGeoQuadKey> keys;
    for (const KvGeoTileHandle& tile : m_shown) keys.insert(tile->key().quadKey);
    return keys;
}

std::map<KvGeoQuadKey, KvGeoImageWrapper> KvGeoMapManager::liveMapTiles() const {
    std::map<KvGeoQuadKey, KvGeoImageWrapper> tiles;
    // The wrapper of an image record copies its pixels.
    for (const KvGeoTileHandle& tile : m_shown) tiles.emplace(tile->key().quadKey, KvGeoImageWrapper(tile->image()));
    return tiles;
}

int32_t KvGeoMapManager::registerDownloadCompletedReactor(const std::function<void()>& callback) {
    const int32_t id = m_completedCallbacks.empty() ? 1 : m_completedCallbacks.rbegin()->first + 1;
    m_completedCallbacks[id] = Completed{m_nextSerial++, callback};
    return id;
}

void KvGeoMapManager::removeDownloadCompletedReactor(int32_t id) { m_completedCallbacks.erase(id); }

// ---------------------------------------------------------------- overlays

void KvGeoMapManager::createLogoImage() {
    if (m_logo) return;
    KvGeoMapProvider* mapProvider = provider();
    if (!mapProvider) return;
    // The provider's first call may download the logo; its pixels stay the provider's.
    const KvGiImageBGRA32* logo = mapProvider->logoImage();
    m_logo = std::make_unique<KvGeoTransparentImage>(logo ? *logo : KvGiImageBGRA32(), KvGePoint3d());
}

void KvGeoMapManager::createAttributionImage() {
    if (!m_attributionImage) m_attributionImage = std::make_unique<KvGeoTransparentImage>();
}

void KvGeoMapManager::showOverlayImages() {
    KvGiTransientManager* tm = transientManager();
    if (m_overlaysShown || !m_logo || !m_attributionImage || !tm) return;
    const KvArray<int> numbers = viewportNumbers();
    tm->addTransient(m_logo.get(), kKvGiDirectShortTerm, kOverlaySubMode, numbers);
    tm->addTransient(m_attributionImage.get(), kKvGiDirectShortTerm, kOverlaySubMode, numbers);
    m_overlaysShown = true;
}

void KvGeoMapManager::hideOverlayImages() {
    if (!m_overlaysShown) return;
    if (KvGiTransientManager* tm = transientManager()) {
        const KvArray<int> numbers = viewportNumbers();
        if (m_logo) tm->eraseTransient(m_logo.get(), numbers);
        if (m_attributionImage) tm->eraseTransient(m_attributionImage.get(), numbers);
    }
    m_overlaysShown = false;
}

void KvGeoMapManager::freeAttributionPixels() {
    if (!m_attributionImage) return;
    delete[] m_attributionImage->image().pixels;
    m_attributionImage->setImage(KvGiImageBGRA32());
}

void KvGeoMapManager::updateAttributionImage() {
    if (!m_attributionImage) return;
    KvGiImageBGRA32 text;
    renderAttributionImage(m_attributions, &m_mapType, text);
    freeAttributionPixels();
    m_attributionImage->setImage(text);
    m_attributionImage->setPosition(KvGePoint3d());
}

void KvGeoMapManager::positionOverlayImages() {
    KvGiTransientManager* tm = transientManager();
    KvViewport* vp = m_overlaysShown && tm ? viewport() : nullptr;
    if (!vp) return;
    int left = 0, top = 0, right = 0, bottom = 0;
    viewportWindowRect(vp, left, top, right, bottom);
    const KvArray<int> numbers = viewportNumbers();
    const int logoWidth = m_logo ? int(m_logo->image().width) : 0;
    const int logoHeight = m_logo ? int(m_logo->image().height) : 0;
    // The logo in the bottom-right corner; the text ends where the logo begins, centred on
    // the logo's vertical middle.
    if (m_logo) {
        m_logo->setPosition(KvGePoint3d(right - left - logoWidth, logoHeight, 0));
        tm->updateTransient(m_logo.get(), numbers);
    }
    if (m_attributionImage) {
        const int textWidth = int(m_attributionImage->image().width);
        const int textHeight = int(m_attributionImage->image().height);
        m_attributionImage->setPosition(
            KvGePoint3d(right - left - logoWidth - textWidth, (textHeight + logoHeight) / 2, 0));
        tm->updateTransient(m_attributionImage.get(), numbers);
    }
}
