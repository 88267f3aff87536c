/*
 * Moves tiles between two tables, the shared books of those in use and the pool of released ones;
 * a key is in at most one of them. acquire takes the tile from the books, the pool or the factory,
 * and the deleter of its handle leads back to release, which pools or destroys it.
 */
#include "livemap/tile_cache.h"

void KvGeoTileCacheDeleter::operator()(KvGeoTile* tile) const {
    if (!tile || !books) return;
    if (books->cache) {
        books->cache->release(tile->key());
        return;
    }
    // The cache is gone: nothing pools the tile any more, and its last handle destroys it.
    auto used = books->inUse.find(tile->key());
    if (used == books->inUse.end() || --used->second.references > 0) return;
    KvGeoTile* gone = used->second.tile;
    books->inUse.erase(used);
    delete gone;
}

KvGeoTileCache::KvGeoTileCache(KvGeoTileOwner* owner)
    : m_factory([owner](const KvGeoTileKey& key) { return new KvGeoTile(key, owner); }),
      m_disposer([](KvGeoTile* tile) { delete tile; }),
      m_books(std::make_shared<KvGeoTileCacheBooks>()) {
    m_books->cache = this;
}

KvGeoTileCache::~KvGeoTileCache() {
    clear();
    // From here on the deleter of a surviving handle takes its other branch instead of calling a
    // destroyed cache.
    m_books->cache = nullptr;
}

int32_t KvGeoTileCache::referenceCount(const KvGeoTileKey& key) const {
    auto it = m_books->inUse.find(key);
    return it == m_books->inUse.end() ? 0 : it->second.references;
}

KvGeoTileHandle KvGeoTileCache::handleFor(KvGeoTile* tile) {
    // Every call starts a separate shared count over the same pointer, so two acquires of a key
    // run the deleter twice and take the books' count from 2 to 0.
    return KvGeoTileHandle(tile, KvGeoTileCacheDeleter{m_books});
}

void KvGeoTileCache::evictWhenFull() {
    // A total of 256 stays; 257 evicts one pooled tile. With an empty pool nothing goes, and the
    // tiles in use may exceed the capacity.
    if (m_books->inUse.size() + m_pool.size() > m_capacity) evictOne();
}

KvGeoTileHandle KvGeoTileCache::acquire(const KvGeoTileKey& key) {
    auto& inUse = m_books->inUse;
    auto used = inUse.find(key);
    if (used != inUse.end()) {
        ++used->second.references;
        return handleFor(used->second.tile);
    }
    KvGeoTile* tile = nullptr;
    auto pooled = m_pool.find(key);
    if (pooled != m_pool.end()) {
        tile = pooled->second.first;
        m_poolOrder.erase(pooled->second.second);
        m_pool.erase(pooled);
    } else if (m_factory) {
        tile = m_factory(key);
    }
    if (!tile) return nullTile();
    inUse.emplace(key, KvGeoTileCacheBooks::InUse{tile, 1});
    evictWhenFull();
    return handleFor(tile);
}

void KvGeoTileCache::release(const KvGeoTileKey& key) {
    auto& inUse = m_books->inUse;
    auto used = inUse.find(key);
    if (used == inUse.end()) return;
    if (--used->second.references > 0) return;
    KvGeoTile* tile = used->second.tile;
    inUse.erase(used);
    // A tile without an image has nothing worth keeping.
    if (!tile->hasImage()) {
        if (m_disposer) m_disposer(tile);
        return;
    }
    m_poolOrder.push_back(key);
    // The entry keeps its place in the order list, so acquire can unlink it without a search; list
    // iterators survive changes elsewhere in the list.
    m_pool.emplace(key, std::make_pair(tile, std::prev(m_poolOrder.end())));
    evictWhenFull();
}

bool KvGeoTileCache::evictOne() {
    if (m_poolOrder.empty()) return false;
    auto pooled = m_pool.find(m_poolOrder.front());
    m_poolOrder.pop_front();
    KvGeoTile* tile = pooled->second.first;
    m_pool.erase(pooled);
    if (m_disposer) m_disposer(tile);
    return true;
}

void KvGeoTileCache::clear() {
    while (evictOne()) {
    }
}
