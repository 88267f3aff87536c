#pragma once
// The tiles of one tile owner, one drawable per tile key, handed out as shared handles whose
// last release gives the tile back to the cache. Released tiles that carry an image are pooled
// (up to 256 tiles in use and pooled together), so a view that comes back redraws from memory.
// At most one pooled tile is destroyed per acquire or release; tiles in use are never touched.
// Main thread only.
//
// A handle may outlive its cache: a download-completed callback can destroy the map manager
// that owns the cache while a caller further up still holds a tile. The books of the tiles in
// use are shared with the handles for that reason; once the cache is gone, the last handle of
// a tile destroys it.

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "livemap/geo_tile.h"
#include "tiles/core/tile_key.h"

class KvGeoTileCache;

// The tiles in use, by key, shared by a cache and every handle it made.
struct KvGeoTileCacheBooks {
    struct InUse {
        KvGeoTile* tile;
        int32_t references;
    };
    // Null once the cache is gone.
    KvGeoTileCache* cache = nullptr;
    std::map<KvGeoTileKey, InUse> inUse;
};

// The handles' deleter: gives the tile back to its cache; destroys it only when the cache is
// gone and this was its last handle.
struct KvGeoTileCacheDeleter {
    std::shared_ptr<KvGeoTileCacheBooks> books;
    void operator()(KvGeoTile* tile) const;
};

// Each acquire makes a handle with its own count; its copies share it.
using KvGeoTileHandle = std::shared_ptr<KvGeoTile>;
// Handles by tile: the cache hands out one tile per key, so this is a set of tiles.
using KvGeoTileSet = std::set<KvGeoTileHandle>;

class KvGeoTileCache {
public:
    static constexpr uint32_t kCapacity = 256;

    explicit KvGeoTileCache(KvGeoTileOwner* owner);
    // Destroys the pooled tiles; tiles still in use go with their last handle.
    ~KvGeoTileCache();
    KvGeoTileCache(const KvGeoTileCache&) = delete;
    KvGeoTileCache& operator=(const KvGeoTileCache&) = delete;

    // The key's tile: the one in use, else the pooled one, else a new one; a handle without a
    // tile when none can be made.
    KvGeoTileHandle acquire(const KvGeoTileKey& key);
    KvGeoTileHandle nullTile() const { return KvGeoTileHandle(); }
    // Destroys the tile released longest ago; false when the pool is empty.
    bool evictOne();
    // Destroys every pooled tile, oldest first.
    void clear();

    uint32_t capacity() const { return m_capacity; }
    size_t inUseCount() const { return m_books->inUse.size(); }
    size_t pooledCount() const { return m_pool.size(); }
    bool isPooled(const KvGeoTileKey& key) const { return m_pool.count(key) != 0; }
    // Live handles of the key's tile (0 when it is not in use).
    int32_t referenceCount(const KvGeoTileKey& key) const;

private:
    friend struct KvGeoTileCacheDeleter;
    // The deleter's call: one handle of the key's tile has gone.
    void release(const KvGeoTileKey& key);
    KvGeoTileHandle handleFor(KvGeoTile* tile);
    void evictWhenFull();

    using PoolOrder = std::list<KvGeoTileKey>;

    std::function<KvGeoTile*(const KvGeoTileKey&)> m_factory;
    std::function<void(KvGeoTile*)> m_disposer;
    uint32_t m_capacity = kCapacity;
    PoolOrder m_poolOrder;  // oldest release at the front
    std::map<KvGeoTileKey, std::pair<KvGeoTile*, PoolOrder::iterator>> m_pool;
    std::shared_ptr<KvGeoTileCacheBooks> m_books;
};
