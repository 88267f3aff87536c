/*
 * Runs a real tile download manager against a local HTTPS server and checks what comes back when a
 * tile has imagery, is empty, is refused or is cancelled. A test scripts the server's answers by
 * quad key, requests keys through the fixture and waits until the callbacks, which may come from
 * worker threads, have filled a list under a mutex. An empty tile makes the manager climb to the
 * parent key, so tests read both the delivered image and the server's hit counts. A gate can hold
 * chosen answers back, which lets a test cancel, join or destroy requests at a known moment.
 */
#include "tiles/pipeline/tile_download_manager.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/tile_pipeline_env.h"

namespace {

using tilepipeline::aerial;
using tilepipeline::waitUntil;

struct Answered {
    int64_t id;
    std::string key;
    KvGeoImageWrapper image;
    bool ok;
};

class TileDownloadManagerTest : public tilepipeline::TileEngineTest {
protected:
    void SetUp() override {
        tilepipeline::TileEngineTest::SetUp();
        m_manager.reset(createTileDownloadManager());
        // Tiles without an answer of their own are empty: the service has no imagery there.
        m_server.setHandler([this](const testsupport::SeenRequest& r) {
            testsupport::Answer a = tilepipeline::answer(200, "");
            bool gated = false;
            {
                std::lock_guard<std::mutex> guard(m_lock);
                auto it = m_tiles.find(r.path);
                if (it != m_tiles.end()) a = it->second;
                gated = m_gatedPaths.count(r.path) > 0;
            }
            // Waiting in the gate happens after m_lock is released. A handler that waited with the
            // lock held would block count() and the callbacks, and the test could not reach the
            // point where it opens the gate.
            if (gated) m_gate.pass();
            return a;
        });
    }
    // The gate opens first because a test that stopped at a failed assertion may have left
    // handlers waiting, and the server's destructor joins them. The manager goes next, while the
    // list and mutex its callbacks write to still exist.
    void TearDown() override {
        m_gate.open();
        m_manager.reset();
        tilepipeline::TileEngineTest::TearDown();
    }

    KvGeoTileCallback callback() {
        return [this](int64_t id, const KvGeoTileKey& key, KvGeoImageWrapper& image, bool ok) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_answered.push_back({id, key.quadKey, image, ok});
        };
    }
    // Ids come back in the order of the keys, so ids[i] belongs to quadKeys[i]; the tests rely on
    // this to match answers that may arrive in another order.
    std::vector<int64_t> request(const std::vector<std::string>& quadKeys) {
        std::vector<KvGeoTileKey> keys;
        for (const auto& k : quadKeys) keys.push_back(aerial(k));
        return m_manager->requestTiles(keys, callback(), &m_provider);
    }
    // Takes m_lock, which is not recursive, so a test must not hold that lock while it calls this
    // or waits on a condition that uses it.
    size_t count() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_answered.size();
    }
    Answered of(int64_t id) {
        std::lock_guard<std::mutex> guard(m_lock);
        for (const Answered& a : m_answered)
            if (a.id == id) return a;
        ADD_FAILURE() << "no answer for " << id;
        return {id, "", KvGeoImageWrapper(), false};
    }
    // A second call for the same key replaces the answer, but gated only adds: a path once gated
    // stays so for the rest of the test.
    void tile(const std::string& quadKey, const testsupport::Answer& answer, bool gated = false) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_tiles["/B" + quadKey] = answer;
        if (gated) m_gatedPaths.insert("/B" + quadKey);
    }
    void image(const std::string& quadKey, int size, bool gated = false) {
        tile(quadKey, tilepipeline::answer(200, tilepipeline::patternPng(size, size), "image/png"), gated);
    }
    // The crop's pixel (r, c) must be the pattern's (r + row, c + column).
    static void expectCrop(const KvGeoImageWrapper& crop, uint32_t size, uint32_t row, uint32_t column) {
        ASSERT_EQ(crop.width(), size);
        ASSERT_EQ(crop.height(), size);
        ASSERT_NE(crop.image(), nullptr);
        for (uint32_t r = 0; r < size; ++r)
            for (uint32_t c = 0; c < size; ++c) {
                const KvGiPixelBGRA32& p = crop.image()[r * size + c];
                // Red carries the row and green the column, so a wrong offset shows in the first
                // pixel: a crop taken at row 192, column 64 must begin with red 192 and green 64.
                ASSERT_EQ(p.r, (r + row) & 0xFF) << r << "," << c;
                ASSERT_EQ(p.g, (c + column) & 0xFF) << r << "," << c;
                ASSERT_EQ(p.b, 7);
                ASSERT_EQ(p.a, 255);
            }
    }

    // What the server's handlers use outlives the server, which joins them when it goes.
    tilepipeline::Gate m_gate;
    std::mutex m_lock;
    std::map<std::string, testsupport::Answer> m_tiles;
    std::set<std::string> m_gatedPaths;
    std::vector<Answered> m_answered;
    testsupport::HttpsTestServer m_server;
    tilepipeline::ServerProvider m_provider{m_server};
    std::unique_ptr<KvGeoTileDownloadManager> m_manager;
};

TEST_F(TileDownloadManagerTest, AnEmptyTileGetsTheCoveringPartOfItsFirstAncestorWithImagery) {
    image("01", 256);
    // Level 5, three levels below the image: an eighth of it, at the offsets of digits 3 to 5
    // ("2": down 128, "3": down 64 and right 64, "0": nothing).
    const auto ids = request({"01230", "0100000001", "01000000001"});
    ASSERT_TRUE(waitUntil([&] { return count() == 3; }));
    const Answered fifth = of(ids[0]);
    EXPECT_TRUE(fifth.ok);
    EXPECT_EQ(fifth.key, "01230");
    expectCrop(fifth.image, 32, 192, 64);
    for (const char* path : {"/B01230", "/B0123", "/B012"}) EXPECT_EQ(m_server.hits(path), 1) << path;

    // Eight levels below a 256-pixel ancestor: one pixel; nine: nothing, still ok.
    const Answered eight = of(ids[1]);
    EXPECT_TRUE(eight.ok);
    expectCrop(eight.image, 1, 0, 1);
    const Answered nine = of(ids[2]);
    EXPECT_TRUE(nine.ok);
    EXPECT_EQ(nine.image.width(), 0u);
    EXPECT_EQ(nine.image.image(), nullptr);
}

// An image width of 0 comes with either value of ok, so callers must look at both. Key 2, empty
// and asked for at level 1, is ok; key 33 climbs to 3, finds that empty too and is not.
TEST_F(TileDownloadManagerTest, OutcomesWithoutAnImage) {
    tile("3012", tilepipeline::answer(503, ""));
    tile("320", tilepipeline::answer(200, tilepipeline::exifJpeg(), "image/jpeg"));
    struct Case {
        std::string key;
        bool ok;
    } cases[] = {
        {"2", true},      // empty at level 1: simply no imagery
        {"3012", false},  // a server error is a failure and does not climb
        {"320", false},   // undecodable
        {"33", false},    // empty up to an empty level 1
    };
    std::vector<std::string> keys;
    for (const Case& c : cases) keys.push_back(c.key);
    const auto ids = request(keys);
    ASSERT_TRUE(waitUntil([&] { return count() == std::size(cases); }));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Answered a = of(ids[i]);
        EXPECT_EQ(a.ok, cases[i].ok) << cases[i].key;
        EXPECT_EQ(a.image.width(), 0u) << cases[i].key;
    }
    EXPECT_EQ(m_server.hits("/B301"), 0) << "no climb after a server error";
    EXPECT_EQ(m_server.hits("/B32"), 0) << "no climb after undecodable bytes";
}

TEST_F(TileDownloadManagerTest, RefusalsAndRedirectsFailWithoutClimbingAndPass) {
    image("1", 4);
    tile("10", tilepipeline::answer(403, ""));
    tile("11", tilepipeline::answer(401, ""));
    // The redirect points at a tile that does have imagery, so following it would turn this case
    // into a success and add a hit on /B1.
    tile("12", tilepipeline::answer(302, "").withHeader("Location", m_server.url("/B1")));
    const auto ids = request({"10", "11", "12"});
    ASSERT_TRUE(waitUntil([&] { return count() == 3; }));
    for (int64_t id : ids) {
        const Answered a = of(id);
        EXPECT_FALSE(a.ok) << a.key;
        EXPECT_EQ(a.image.width(), 0u) << a.key;
        // Nothing may stay on disk, or the request further down could be answered from the cache
        // instead of the server.
        EXPECT_FALSE(tileDiskCache()->contains(aerial(a.key))) << a.key;
    }
    EXPECT_EQ(m_server.hits("/B1"), 0) << "neither a climb to the parent nor the redirect";

    // Once the refusal has passed, the tile comes: nothing of it was kept.
    image("10", 4);
    const auto again = request({"10"});
    ASSERT_TRUE(waitUntil([&] { return count() == 4; }));
    EXPECT_TRUE(of(again[0]).ok);
    EXPECT_EQ(of(again[0]).image.width(), 4u);
}

TEST_F(TileDownloadManagerTest, TheProvidersImageWidthBoundsEveryImageItsRequestsDecode) {
    // Twice 64: a 128-pixel tile decodes, a 129-pixel one does not, nor a 129-pixel ancestor.
    class NarrowProvider : public tilepipeline::ServerProvider {
    public:
        using ServerProvider::ServerProvider;
        uint32_t imageWidth() const override { return 64; }
    } narrow(m_server);
    image("0", 128);
    image("1", 129);
    image("2", 129);  // "20" is empty and climbs to it
    std::vector<KvGeoTileKey> keys{aerial("0"), aerial("1"), aerial("20")};
    const auto ids = m_manager->requestTiles(keys, callback(), &narrow);
    ASSERT_TRUE(waitUntil([&] { return count() == 3; }));
    EXPECT_TRUE(of(ids[0]).ok);
    EXPECT_EQ(of(ids[0]).image.width(), 128u);
    EXPECT_FALSE(of(ids[1]).ok);
    EXPECT_FALSE(of(ids[2]).ok);
    EXPECT_EQ(m_server.hits("/B2"), 1);
}

TEST_F(TileDownloadManagerTest, EmptySiblingsShareOneParentFetchAndKeepItWhileOneStillWaits) {
    image("012", 256, true);
    const auto ids = request({"0120", "0121", "0123"});
    ASSERT_TRUE(waitUntil([&] { return m_gate.arrived() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return m_server.hits("/B0120") + m_server.hits("/B0121") + m_server.hits("/B0123") == 3; }));
    // Let the other empty answers reach the manager while the parent is held.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    m_manager->cancelRequests({ids[2]});
    m_gate.open();
    ASSERT_TRUE(waitUntil([&] { return count() == 2; }));
    EXPECT_EQ(m_server.hits("/B012"), 1);
    const Answered left = of(ids[0]);
    const Answered right = of(ids[1]);
    EXPECT_TRUE(left.ok && right.ok);
    expectCrop(left.image, 128, 0, 0);
    expectCrop(right.image, 128, 0, 128);
    // Once the reset has joined the workers no late callback can arrive, so the count taken after
    // it is final.
    m_manager.reset();
    EXPECT_EQ(count(), 2u) << "the cancelled sibling got nothing";
}

TEST_F(TileDownloadManagerTest, AFailedAncestorAnswersEveryWaiterWithoutImageInRequestOrder) {
    tile("210", tilepipeline::answer(503, ""), true);
    const auto ids = request({"2103", "2100"});
    ASSERT_TRUE(waitUntil([&] { return m_gate.arrived() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return m_server.hits("/B2103") + m_server.hits("/B2100") == 2; }));
    // Let the second empty answer join the parent fetch that is held.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    m_gate.open();
    ASSERT_TRUE(waitUntil([&] { return count() == 2; }));
    EXPECT_EQ(m_server.hits("/B210"), 1);
    EXPECT_EQ(m_server.hits("/B21"), 0) << "a failure does not climb";
    std::lock_guard<std::mutex> guard(m_lock);
    ASSERT_EQ(m_answered.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(m_answered[i].id, ids[i]);
        EXPECT_FALSE(m_answered[i].ok);
        EXPECT_EQ(m_answered[i].image.width(), 0u);
    }
}

TEST_F(TileDownloadManagerTest, NoCallbackComesForRequestsCancelledDirectOrClimbed) {
    for (const char* k : {"0", "1", "2", "3", "10"}) image(k, 4, true);
    // "100" is empty and climbs to its gated parent "10".
    const auto ids = request({"0", "1", "2", "3", "100"});
    // Five arrivals: the four direct downloads plus parent 10, whose fetch starts once 100 has
    // come back empty.
    ASSERT_TRUE(waitUntil([&] { return m_gate.arrived() == 5; }));
    ASSERT_TRUE(waitUntil([&] { return m_server.hits("/B10") == 1; }));
    const std::set<int64_t> cancelled{ids[0], ids[1], ids[4]};
    // 12345 is a made-up id; cancelling it has to leave the two remaining requests alone.
    m_manager->cancelRequests({ids[0], ids[1], ids[4], 12345});
    m_gate.open();
    ASSERT_TRUE(waitUntil([&] { return count() == 2; }));
    // Joining the workers lets every answer that was on its way arrive or be dropped.
    m_manager.reset();
    std::lock_guard<std::mutex> guard(m_lock);
    ASSERT_EQ(m_answered.size(), 2u);
    for (const Answered& a : m_answered) {
        EXPECT_EQ(cancelled.count(a.id), 0u) << a.id;
        EXPECT_TRUE(a.ok);
        EXPECT_EQ(a.image.width(), 4u);
    }
}

TEST_F(TileDownloadManagerTest, DestroyingTheManagerMidFlightJoinsItsWorkersAndCallsNothing) {
    for (const char* k : {"0", "1", "2"}) image(k, 4, true);
    // Tile 0 is asked for twice and both downloads reach the gate, giving four arrivals: equal
    // direct requests are not merged, unlike climbs to a shared parent.
    request({"0", "1", "2", "0"});
    ASSERT_TRUE(waitUntil([&] { return m_gate.arrived() == 4; }));
    // The reset comes before the gate opens, so the destructor must finish while the server still
    // withholds all four answers. Opening first would let them complete and hide a wait in the
    // destructor.
    m_manager.reset();
    m_gate.open();
    EXPECT_EQ(count(), 0u);
}

}  // namespace
