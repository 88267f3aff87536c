// MappixClient.pgx (see mappix_client.h).

#include "modules/mappix_client.h"

#include <map>
#include <set>

#include "draxel/rx.h"
#include "livemap/live_map_queries.h"
#include "app/location_queries.h"

// Gives the tests a table of plain functions that run the live-map queries and hand the answers
// back as simple values. resolve fills g_queries with addresses from the host's dynamic linker,
// and the wrappers call through it without a check, so resolve has to have returned true first.
// Tile images can stay in g_kept between calls, to be read again, overwritten or dropped. The
// entry point registers the service when the module starts and empties both globals when it
// unloads.
#define CLIENT_EXPORT __attribute__((visibility("default")))

namespace {

// The queries' own declarations give the types the lookups are checked against.
struct LiveMapQueries {
    // decltype names the type without using the function, so these members add no link-time
    // reference to the queries.
    decltype(&KvGeoLocation::isLiveMapDownloadInProgress) isLiveMapDownloadInProgress = nullptr;
    decltype(&KvGeoLocation::getCurrentQuadKeys) getCurrentQuadKeys = nullptr;
    decltype(&KvGeoLocation::getLiveMapTiles) getLiveMapTiles = nullptr;
    decltype(&KvGeoLocation::getLiveMapType) getLiveMapType = nullptr;
    decltype(&KvGeoLocation::getMinMaxCurrentLevelOfDetail) getMinMaxCurrentLevelOfDetail = nullptr;
    decltype(&KvGeoLocation::registerDownloadCompletedReactor) registerDownloadCompletedReactor = nullptr;
    decltype(&KvGeoLocation::removeDownloadCompletedReactor) removeDownloadCompletedReactor = nullptr;
};

// Either all members are set or all are null, because resolve never stores a partial result.
LiveMapQueries g_queries;
std::map<KvGeoQuadKey, KvGeoImageWrapper> g_kept;

// Fn is deduced from the member being filled, but the compiler cannot compare it with the
// signature text, so the two have to be changed together.
template <class Fn>
bool lookUp(Fn& fn, const char* signature) {
    fn = reinterpret_cast<Fn>(kvrxDynamicLinker()->getSymbolAddress(L"Mappix", signature));
    return fn != nullptr;
}

bool resolve() {
    LiveMapQueries q;
    // The single & runs every lookup even after one has failed; && would stop at the first
    // failure.
    const bool all =
        lookUp(q.isLiveMapDownloadInProgress, "KvGeoLocation::isLiveMapDownloadInProgress(KvViewport const*)") &
        lookUp(q.getCurrentQuadKeys, "KvGeoLocation::getCurrentQuadKeys(KvViewport const*)") &
        lookUp(q.getLiveMapTiles, "KvGeoLocation::getLiveMapTiles(KvViewport const*)") &
        lookUp(q.getLiveMapType, "KvGeoLocation::getLiveMapType(KvViewport const*)") &
        lookUp(q.getMinMaxCurrentLevelOfDetail,
               "KvGeoLocation::getMinMaxCurrentLevelOfDetail(int&, int&, int&, KvViewport const*)") &
        lookUp(q.registerDownloadCompletedReactor,
               "KvGeoLocation::registerDownloadCompletedReactor(std::function<void ()> const&, KvViewport const*)") &
        lookUp(q.removeDownloadCompletedReactor, "KvGeoLocation::removeDownloadCompletedReactor(int, KvViewport const*)");
    // One missing query also discards the addresses found by an earlier successful call.
    g_queries = all ? q : LiveMapQueries();
    return all;
}

// Xor followed by multiplication makes the result depend on the order of the bytes. An image
// without pixels gives the starting value.
uint64_t checksum(const KvGeoImageWrapper& image) {
    uint64_t sum = 1469598103934665603ull;
    const auto* bytes = reinterpret_cast<const unsigned char*>(image.image());
    // Widening the width first keeps the product from being computed in 32 bits.
    const size_t size = bytes ? size_t(image.width()) * image.height() * sizeof(KvGiPixelBGRA32) : 0;
    for (size_t i = 0; i < size; ++i) sum = (sum ^ bytes[i]) * 1099511628211ull;
    return sum;
}

// The map is walked in key order, so reads of the same tiles can be compared as whole vectors.
std::vector<mappix_client::Tile> read(const std::map<KvGeoQuadKey, KvGeoImageWrapper>& tiles) {
    std::vector<mappix_client::Tile> out;
    for (const auto& [key, image] : tiles)
        out.push_back({static_cast<const std::string&>(key), image.width(), image.height(), image.image() != nullptr,
                       checksum(image)});
    return out;
}

bool isLiveMapDownloadInProgress(const KvViewport* viewport) {
    return g_queries.isLiveMapDownloadInProgress(viewport);
}

int32_t getLiveMapType(const KvViewport* viewport) { return g_queries.getLiveMapType(viewport); }

std::vector<std::string> getCurrentQuadKeys(const KvViewport* viewport) {
    std::vector<std::string> keys;
    for (const KvGeoQuadKey& key : g_queries.getCurrentQuadKeys(viewport)) keys.push_back(key);
    return keys;
}

std::vector<mappix_client::Tile> readLiveMapTiles(const KvViewport* viewport) {
    // The returned map is a temporary that lives until read has finished with it.
    return read(g_queries.getLiveMapTiles(viewport));
}

std::vector<mappix_client::Tile> keepLiveMapTiles(const KvViewport* viewport) {
    // Replaces whatever an earlier call kept.
    g_kept = g_queries.getLiveMapTiles(viewport);
    return read(g_kept);
}

std::vector<mappix_client::Tile> readKeptTiles() { return read(g_kept); }

void scribbleOnKeptTiles() {
    for (auto& [key, image] : g_kept) {
        auto* pixels = const_cast<KvGiPixelBGRA32*>(image.image());
        // A null pixel pointer ends the loop before its first write.
        for (size_t i = 0; pixels && i < size_t(image.width()) * image.height(); ++i) pixels[i] = {0x12, 0x34, 0x56, 0x78};
    }
}

void dropKeptTiles() { g_kept.clear(); }

mappix_client::LevelOfDetail getMinMaxCurrentLevelOfDetail(const KvViewport* viewport) {
    // All three outputs start as kUntouched, so one the query leaves alone still reads -7.
    mappix_client::LevelOfDetail lod;
    lod.answer = g_queries.getMinMaxCurrentLevelOfDetail(lod.minimum, lod.maximum, lod.current, viewport);
    return lod;
}

// The returned id is what removeDownloadCompletedReactor takes.
int32_t registerDownloadCompletedReactor(const KvViewport* viewport, int* calls) {
    return g_queries.registerDownloadCompletedReactor([calls] { ++*calls; }, viewport);
}

int32_t registerDownloadCompletedAction(const KvViewport* viewport, void (*action)()) {
    return g_queries.registerDownloadCompletedReactor([action] { action(); }, viewport);
}

void removeDownloadCompletedReactor(int32_t id, const KvViewport* viewport) {
    g_queries.removeDownloadCompletedReactor(id, viewport);
}

bool isGeoCsSupportedByLink(const wchar_t* csId) { return isGeoCsSupported(csId ? csId : L""); }

// Filled by position, so the order has to follow Api; swapping two entries of one type, such as
// readLiveMapTiles and keepLiveMapTiles, would still compile.
const mappix_client::Api kApi = {
    resolve,
    isLiveMapDownloadInProgress,
    getLiveMapType,
    getCurrentQuadKeys,
    readLiveMapTiles,
    keepLiveMapTiles,
    readKeptTiles,
    scribbleOnKeptTiles,
    dropKeptTiles,
    getMinMaxCurrentLevelOfDetail,
    registerDownloadCompletedReactor,
    registerDownloadCompletedAction,
    removeDownloadCompletedReactor,
    isGeoCsSupportedByLink,
    isGeomapImageUpdateAllowed,
    reinterpret_cast<void*>(&isGeoCsSupported),
    reinterpret_cast<void*>(&isGeomapImageUpdateAllowed),
};

}  // namespace

extern "C" CLIENT_EXPORT const mappix_client::Api* mappixClientApi() { return &kApi; }

extern "C" CLIENT_EXPORT int kvrxEntryPoint(int msg, void*) {
    switch (msg) {
        case kInitAppMsg:
            kvrxRegisterService(mappix_client::kService);
            break;
        case kUnloadAppMsg:
            // What it kept is Mappix's code's to free, while that is still there.
            g_kept.clear();
            g_queries = LiveMapQueries();
            // remove hands back the entry it took out, and deleting it here frees it.
            delete kvrxServiceDictionary()->remove(mappix_client::kService);
            break;
        default:
            break;
    }
    return kRetOK;
}
