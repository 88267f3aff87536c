/*
 * Checks the disk tile cache against the real file system, without a fetcher or a server. The
 * fixture gives each test a fresh parent folder under /tmp; a test either builds its own cache
 * there or points TMPDIR at it and uses the process-wide cache. What the cache answers is compared
 * with what stat and plain file reads find in its folder, so a store or removal has to show on the
 * disk too.
 */
#include "tiles/pipeline/tile_disk_cache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "support/tile_pipeline_env.h"

namespace {

std::string native(const KvString& path) { return toUtf8(path); }

bool exists(const KvString& path) {
    struct stat st;
    return ::stat(native(path).c_str(), &st) == 0;
}

// A missing file gives the same empty text as an empty one, so a zero-byte tile has to be checked
// with exists.
std::string fileText(const KvString& path) {
    std::ifstream in(native(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

KvGeoMemoryStream streamOf(const std::string& bytes) {
    KvGeoMemoryStream s;
    s.appendData(bytes.data(), static_cast<unsigned>(bytes.size()));
    return s;
}

class TileDiskCacheTest : public tilepipeline::TileEngineTest {
protected:
    void SetUp() override {
        tilepipeline::TileEngineTest::SetUp();
        // A writable array, because mkdtemp replaces the X's in place.
        char name[] = "/tmp/tile-cache-parent-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        m_parent = fromUtf8(name);
    }
    void TearDown() override {
        // Goes first: the process cache may have its folder inside m_parent, and removeDirectory
        // fails on a folder that still holds a subfolder.
        destroyTileDiskCache();
        removeDirectory(m_parent);
        tilepipeline::TileEngineTest::TearDown();
    }
    KvString m_parent;
};

TEST_F(TileDiskCacheTest, TilesAreFilesNamedByTypeAndKeyInAPrivateFolderDeletedWithTheCache) {
    auto cache = std::make_unique<KvGeoTileDiskCache>(m_parent);
    ASSERT_TRUE(cache->isEnabled());
    const KvString folder = cache->folder();
    EXPECT_EQ(folder.substr(0, m_parent.size() + 1), m_parent + L"/");
    const KvString name = folder.substr(m_parent.size() + 1);
    ASSERT_EQ(name.size(), 20u);
    for (wchar_t c : name) EXPECT_TRUE(c >= L'A' && c <= L'Z');
    struct stat st;
    ASSERT_EQ(::stat(native(folder).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Road and aerial share quad key 3, so only the type letter keeps their files apart: C3 and
    // B3.
    const KvGeoTileKey road(kRoad, KvGeoQuadKey("3"));
    const KvGeoTileKey aerial(kAerial, KvGeoQuadKey("3"));
    const KvGeoTileKey empty(kHybrid, KvGeoQuadKey("0231"));
    ASSERT_TRUE(cache->store(road, streamOf("road bytes")));
    ASSERT_TRUE(cache->store(aerial, streamOf("aerial bytes")));
    ASSERT_TRUE(cache->store(empty, streamOf("")));
    EXPECT_EQ(fileText(folder + L"/C3"), "road bytes");
    EXPECT_EQ(fileText(folder + L"/B3"), "aerial bytes");
    EXPECT_TRUE(exists(folder + L"/D0231"));

    EXPECT_TRUE(cache->contains(empty));
    std::unique_ptr<KvGeoMemoryStream> loaded(cache->load(empty));
    // A stored empty tile loads as a stream of size 0, while a miss loads as nullptr.
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->getSize(), 0u);
    loaded.reset(cache->load(road));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(std::string(loaded->getData(), loaded->getSize()), "road bytes");

    cache->remove(aerial);
    cache->remove(aerial);  // a missing file is no error
    EXPECT_FALSE(cache->contains(aerial));
    EXPECT_EQ(cache->load(aerial), nullptr);
    // Road 3 is stored, but a longer key that starts with it is still a miss.
    EXPECT_FALSE(cache->contains(KvGeoTileKey(kRoad, KvGeoQuadKey("30"))));

    // Two tiles are still stored here, so the folder has to go together with its files.
    cache.reset();
    EXPECT_FALSE(exists(folder));
}

TEST_F(TileDiskCacheTest, WithoutATemporaryFolderTheCacheIsDisabled) {
    KvGeoTileDiskCache cache(m_parent + L"/missing");
    const KvGeoTileKey key(kAerial, KvGeoQuadKey("12"));
    EXPECT_FALSE(cache.isEnabled());
    EXPECT_FALSE(cache.store(key, streamOf("bytes")));
    EXPECT_FALSE(cache.contains(key));
    EXPECT_EQ(cache.load(key), nullptr);
    EXPECT_TRUE(cache.filePath(key).empty());
}

TEST_F(TileDiskCacheTest, RemovingAFolderDeletesEveryFileEvenWhenTheFolderMustStay) {
    KvString folder;
    ASSERT_TRUE(createTempDirectoryIn(m_parent, folder));
    for (const char* name : {"B0", "B1", "C22"}) std::ofstream(native(folder) + "/" + name) << "x";
    ASSERT_EQ(::mkdir((native(folder) + "/sub").c_str(), 0700), 0);
    EXPECT_FALSE(removeDirectory(folder)) << "a subfolder keeps the folder";
    for (const wchar_t* name : {L"/B0", L"/B1", L"/C22"}) EXPECT_FALSE(exists(folder + name));
    ASSERT_EQ(::rmdir((native(folder) + "/sub").c_str()), 0);
    EXPECT_TRUE(removeDirectory(folder));
    EXPECT_FALSE(exists(folder));
    EXPECT_FALSE(removeDirectory(L""));
}

TEST_F(TileDiskCacheTest, JoinPathAddsOneSlash) {
    EXPECT_EQ(joinPath(L"/tmp", L"B0"), L"/tmp/B0");
    EXPECT_EQ(joinPath(L"/tmp/", L"B0"), L"/tmp/B0");
    // An empty folder gets no slash, which would turn a relative name into a path at the root.
    EXPECT_EQ(joinPath(L"", L"B0"), L"B0");
}

TEST_F(TileDiskCacheTest, TheProcessCacheIsMadeOnceInTmpdirAndDestroyedWithItsFiles) {
    // Set before the first tileDiskCache call, since the folder is settled when the cache is made.
    tilepipeline::ScopedEnv tmpdir("TMPDIR", native(m_parent));
    KvGeoTileDiskCache* cache = tileDiskCache();
    ASSERT_TRUE(cache && cache->isEnabled());
    EXPECT_EQ(tileDiskCache(), cache);
    const KvString folder = cache->folder();
    EXPECT_EQ(folder.substr(0, m_parent.size()), m_parent);
    ASSERT_TRUE(cache->store(KvGeoTileKey(kAerial, KvGeoQuadKey("0")), streamOf("x")));
    destroyTileDiskCache();
    EXPECT_FALSE(exists(folder));
    KvGeoTileDiskCache* again = tileDiskCache();
    ASSERT_TRUE(again);
    // Compares folders and not pointers, as the new cache may be allocated at the old one's
    // address.
    EXPECT_NE(again->folder(), folder);
}

}  // namespace
