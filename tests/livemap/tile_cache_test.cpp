// The tile cache: one tile per key while in use, released tiles with an image pooled and
// handed out again with their image, tiles without one destroyed, and at most one pooled tile
// evicted per acquire or release, oldest release first, never a tile in use.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "livemap/tile_cache.h"

namespace {

KvGeoTileKey keyOf(int n, KvGeoMapType type = kAerial) {
    // Distinct keys of level 12.
    std::string digits;
    for (int i = 0; i < 12; ++i, n /= 4) digits.insert(digits.begin(), char('0' + n % 4));
    return KvGeoTileKey(type, KvGeoQuadKey(digits));
}

void giveImage(KvGeoTile& tile, uint8_t marker = 1) {
    KvGiImageBGRA32 image(new KvGiPixelBGRA32[4], 2, 2);
    image.pixels[0].r = marker;
    tile.setImage(image);
    EXPECT_EQ(image.pixels, nullptr) << "the source is left empty";
}

// Acquires tiles 0..n-1 (with images when asked).
std::vector<KvGeoTileHandle> acquireMany(KvGeoTileCache& cache, int from, int n, bool withImages) {
    std::vector<KvGeoTileHandle> handles;
    for (int i = from; i < from + n; ++i) {
        handles.push_back(cache.acquire(keyOf(i)));
        if (withImages) giveImage(*handles.back());
    }
    return handles;
}

TEST(TileCache, OneTilePerKeyPooledOnlyWhenTheLastHandleGoesWithAnImage) {
    KvGeoTileCache cache(nullptr);
    EXPECT_EQ(cache.capacity(), 256u);
    KvGeoTileHandle a = cache.acquire(keyOf(1));
    KvGeoTileHandle b = cache.acquire(keyOf(1));
    ASSERT_TRUE(a);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(std::string(a->key().quadKey), std::string(keyOf(1).quadKey));
    EXPECT_EQ(cache.referenceCount(keyOf(1)), 2);
    KvGeoTileHandle copy = a;
    EXPECT_EQ(cache.referenceCount(keyOf(1)), 2) << "copies share their handle's count";
    giveImage(*a, 42);
    a.reset();
    copy.reset();
    EXPECT_EQ(cache.referenceCount(keyOf(1)), 1);
    EXPECT_FALSE(cache.isPooled(keyOf(1)));
    const KvGeoTile* tile = b.get();
    b.reset();
    EXPECT_EQ(cache.inUseCount(), 0u);
    ASSERT_TRUE(cache.isPooled(keyOf(1)));

    // Acquired again: the same tile with its image, out of the pool.
    KvGeoTileHandle again = cache.acquire(keyOf(1));
    EXPECT_EQ(again.get(), tile);
    ASSERT_TRUE(again->hasImage());
    EXPECT_EQ(again->image().pixels[0].r, 42);
    EXPECT_FALSE(cache.isPooled(keyOf(1)));
    EXPECT_EQ(cache.pooledCount(), 0u);

    // A tile released without an image is destroyed; its key makes a new tile next time.
    KvGeoTileHandle bare = cache.acquire(keyOf(2));
    bare->setFullyInside(true);
    bare.reset();
    EXPECT_FALSE(cache.isPooled(keyOf(2)));
    EXPECT_EQ(cache.inUseCount(), 1u);
    EXPECT_FALSE(cache.acquire(keyOf(2))->isFullyInside()) << "a new tile";

    // The empty handle releases nothing.
    KvGeoTileHandle none = cache.nullTile();
    EXPECT_FALSE(none);
    none.reset();
    EXPECT_EQ(cache.inUseCount(), 1u);
}

TEST(TileCache, SettingATilesOwnPixelsKeepsThem) {
    KvGeoTile tile(keyOf(3), nullptr);
    giveImage(tile, 9);
    KvGiImageBGRA32 same = tile.image();
    tile.setImage(same);
    ASSERT_TRUE(tile.hasImage());
    EXPECT_EQ(tile.image().pixels[0].r, 9) << "not freed";
    giveImage(tile, 10);
    EXPECT_EQ(tile.image().pixels[0].r, 10) << "the previous pixels are replaced (and freed)";
}

TEST(TileCache, EachAcquireOfANewKeyEvictsTheOldestPooledTileWhenFull) {
    KvGeoTileCache cache(nullptr);
    // 10 pooled, released in order 1000..1009, then 256 in use.
    for (KvGeoTileHandle& h : acquireMany(cache, 1000, 10, true)) h.reset();
    ASSERT_EQ(cache.pooledCount(), 10u);
    std::vector<KvGeoTileHandle> used = acquireMany(cache, 0, 246, false);
    EXPECT_EQ(cache.pooledCount(), 10u) << "256 in all: nothing evicted yet";
    for (int i = 246; i < 256; ++i) {
        used.push_back(cache.acquire(keyOf(i)));
        EXPECT_EQ(cache.pooledCount(), size_t(255 - i)) << "one eviction for acquire " << i;
        EXPECT_FALSE(cache.isPooled(keyOf(1000 + i - 246))) << "the oldest goes first";
        if (i < 255) {
            EXPECT_TRUE(cache.isPooled(keyOf(1000 + i - 245)));
        }
    }
    // Beyond the capacity in use, an acquire evicts nothing: tiles in use are never touched.
    for (int i = 256; i < 300; ++i) used.push_back(cache.acquire(keyOf(i)));
    EXPECT_EQ(cache.inUseCount(), 300u);
    EXPECT_EQ(cache.pooledCount(), 0u);
    EXPECT_FALSE(cache.evictOne());
}

TEST(TileCache, ReleasesBeyondTheCapacityEvictOneTileEach) {
    KvGeoTileCache cache(nullptr);
    std::vector<KvGeoTileHandle> used = acquireMany(cache, 0, 260, true);
    // While in-use and pooled tiles exceed 256, each release pools its tile and evicts the
    // oldest pooled one, which is that same tile while the pool was empty.
    for (int i = 0; i < 260; ++i) {
        used[size_t(i)].reset();
        EXPECT_EQ(cache.pooledCount(), size_t(std::max(0, i - 3))) << "release " << i;
    }
    EXPECT_EQ(cache.pooledCount(), 256u);
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(cache.isPooled(keyOf(i)));
    EXPECT_TRUE(cache.isPooled(keyOf(4)));

    // A pooled tile acquired again goes to the back of the list at its next release.
    KvGeoTileHandle back = cache.acquire(keyOf(4));
    back.reset();
    EXPECT_TRUE(cache.evictOne());
    EXPECT_FALSE(cache.isPooled(keyOf(5)));
    EXPECT_TRUE(cache.isPooled(keyOf(4)));
    cache.clear();
    EXPECT_EQ(cache.pooledCount(), 0u);
}

}  // namespace
