#pragma once
// MappixClient.pgx: a module of the host that uses what Mappix exports, as another module
// would. It is linked against Mappix's exported value types and location queries, so loading
// it maps Mappix.pgx whether the host has initialised Mappix or not; it finds the live-map
// queries at run time through the host's dynamic linker under the service "Mappix", by their
// signatures. The tests reach the client the same way, under its own service.

#include <cstdint>
#include <string>
#include <vector>

class KvViewport;

namespace mappix_client {

inline constexpr const wchar_t* kService = L"MappixClient";
// The client's one export: its operations (C linkage, found through the dynamic linker).
inline constexpr const char* kApiSymbol = "mappixClientApi";
// What getMinMaxCurrentLevelOfDetail's outputs hold before the call.
inline constexpr int32_t kUntouched = -7;

// One tile image as the client read it.
struct Tile {
    std::string quadKey;
    uint32_t width = 0, height = 0;
    bool hasPixels = false;
    uint64_t checksum = 0;  // of the pixels

    bool operator==(const Tile&) const = default;
};

struct LevelOfDetail {
    bool answer = false;
    int32_t minimum = kUntouched, maximum = kUntouched, current = kUntouched;
};

struct Api {
    // Looks the seven live-map queries up through the host's dynamic linker; false while any
    // is missing (Mappix not initialised: its service is not registered yet).
    bool (*resolve)();
    bool (*isLiveMapDownloadInProgress)(const KvViewport* viewport);
    int32_t (*getLiveMapType)(const KvViewport* viewport);
    std::vector<std::string> (*getCurrentQuadKeys)(const KvViewport* viewport);
    // getLiveMapTiles, read at once.
    std::vector<Tile> (*readLiveMapTiles)(const KvViewport* viewport);
    // getLiveMapTiles, its answer kept by the client until dropKeptTiles; answers what it read.
    std::vector<Tile> (*keepLiveMapTiles)(const KvViewport* viewport);
    // The kept images, read again.
    std::vector<Tile> (*readKeptTiles)();
    // Writes over every pixel of the kept images.
    void (*scribbleOnKeptTiles)();
    void (*dropKeptTiles)();
    LevelOfDetail (*getMinMaxCurrentLevelOfDetail)(const KvViewport* viewport);
    // Registers a callback that counts its calls in *calls (which must outlive it).
    int32_t (*registerDownloadCompletedReactor)(const KvViewport* viewport, int* calls);
    // Registers a callback that runs the action each time (what a module does when a batch
    // has come in, such as switching the map off).
    int32_t (*registerDownloadCompletedAction)(const KvViewport* viewport, void (*action)());
    void (*removeDownloadCompletedReactor)(int32_t id, const KvViewport* viewport);
    // Mappix's location queries, called through the client's link to the module.
    bool (*isGeoCsSupported)(const wchar_t* csId);
    bool (*isGeomapImageUpdateAllowed)();
    // The addresses the client's link bound them to.
    void* linkedIsGeoCsSupported;
    void* linkedIsGeomapImageUpdateAllowed;
};

}  // namespace mappix_client
