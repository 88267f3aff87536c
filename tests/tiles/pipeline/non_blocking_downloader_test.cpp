#include "tiles/pipeline/non_blocking_downloader.h"

#include <atomic>
#include <set>
#include <string>
#include <vector>

#include "downloaders_fixture.h"

namespace {

using tiledownloaders::aerial;
using tiledownloaders::pathOf;

struct Delivered {
    std::string key;
    bool ok;
    uint32_t width;
    size_t pendingThen;
    int callback;
};

class NonBlockingDownloaderTest : public tiledownloaders::PipelineTest {
protected:
    void SetUp() override {
        tiledownloaders::PipelineTest::SetUp();
        m_downloader = std::make_unique<KvGeoNonBlockingDownloader>(m_manager.get());
    }
    void TearDown() override {
        m_gate.open();
        m_downloader.reset();
        tiledownloaders::PipelineTest::TearDown();
    }

    // Callbacks run on the main thread only, so the record needs no lock.
    KvGeoTileReadyCallback callback(int which) {
        return [this, which](const KvGeoTileKey& key, KvGeoImageWrapper& image, bool ok) {
            m_delivered.push_back({key.quadKey, ok, image.width(), m_downloader->pendingCount(), which});
        };
    }
    void request(const std::vector<std::string>& quadKeys, int which = 1) {
        std::set<KvGeoTileKey> keys;
        for (const auto& k : quadKeys) keys.insert(aerial(k));
        m_downloader->requestTiles(keys, callback(which), &m_provider);
    }
    // Pumps the host's run loop until n tiles have been delivered.
    bool pumpUntilDelivered(size_t n) {
        return tilepipeline::waitUntil([&] {
            draxel_testing::pump();
            return m_delivered.size() >= n;
        });
    }

    std::unique_ptr<KvGeoNonBlockingDownloader> m_downloader;
    std::vector<Delivered> m_delivered;
};

TEST_F(NonBlockingDownloaderTest, TheSameSetTwiceMakesOneRequestPerKeyAndDeliversToTheNewerCallback) {
    for (const char* k : {"0120", "0121", "0122"}) gated(k);
    request({"0120", "0121", "0122"}, 1);
    request({"0120", "0121", "0122"}, 2);
    EXPECT_EQ(m_downloader->pendingCount(), 3u);
    m_gate.open();
    ASSERT_TRUE(pumpUntilDelivered(3));

    for (const char* k : {"0120", "0121", "0122"}) EXPECT_EQ(m_server.hits(pathOf(k)), 1) << k;
    ASSERT_EQ(m_delivered.size(), 3u);
    std::vector<size_t> pendingSeen;
    for (const Delivered& d : m_delivered) {
        EXPECT_EQ(d.callback, 2) << d.key;
        EXPECT_TRUE(d.ok) << d.key;
        EXPECT_EQ(d.width, 8u) << d.key;
        pendingSeen.push_back(d.pendingThen);
    }
    // Each tile is counted out before its own callback: the last one reads 0.
    EXPECT_EQ(pendingSeen, (std::vector<size_t>{2, 1, 0}));
    EXPECT_EQ(m_downloader->pendingCount(), 0u);
}

TEST_F(NonBlockingDownloaderTest, AKeyDroppedBeforeItsDeliveryGetsNothing) {
    request({"0130", "0131"});
    // Both results are in and posted; then the map stops wanting one of them.
    ASSERT_TRUE(tilepipeline::waitUntil([] { return draxel_testing::postedTaskCount() == 2; }));
    request({"0130"});
    EXPECT_EQ(m_downloader->pendingCount(), 1u);
    ASSERT_TRUE(pumpUntilDelivered(1));
    draxel_testing::pump();
    ASSERT_EQ(m_delivered.size(), 1u);
    EXPECT_EQ(m_delivered[0].key, "0130");

    // An empty set cancels everything still pending.
    gated("0132");
    request({"0132"});
    request({});
    EXPECT_EQ(m_downloader->pendingCount(), 0u);
    EXPECT_EQ(m_server.hits(pathOf("0130")), 1);
}

TEST_F(NonBlockingDownloaderTest, AnEmptyCallbackChangesNothing) {
    gated("0300");
    request({"0300"});
    m_downloader->requestTiles({}, KvGeoTileReadyCallback(), &m_provider);
    EXPECT_EQ(m_downloader->pendingCount(), 1u);
    m_gate.open();
    ASSERT_TRUE(pumpUntilDelivered(1));
    EXPECT_EQ(m_delivered[0].key, "0300");
}

TEST_F(NonBlockingDownloaderTest, DestroyingItWithDeliveriesPostedRunsNoneOfThem) {
    request({"0310", "0311", "0312"});
    ASSERT_TRUE(tilepipeline::waitUntil([] { return draxel_testing::postedTaskCount() == 3; }));
    m_downloader.reset();
    EXPECT_EQ(draxel_testing::postedTaskCount(), 0u);
    EXPECT_EQ(draxel_testing::pump(), 0);
    EXPECT_TRUE(m_delivered.empty());
}

// A key dropped and wanted again while its first result waits for delivery gets that first
// result. The second request it made must not outlive the answer: nothing else would cancel
// it, and its completion would reach the downloader after it is gone.
TEST_F(NonBlockingDownloaderTest, AKeyWantedAgainGetsItsFirstResultAndLeavesNoRequestBehind) {
    std::atomic<int> hits{0};
    before("0320", [&] {
        if (++hits > 1) m_gate.pass();
    });
    // A server error: nothing lands in the disk cache, so the second request goes out again.
    tile("0320", tilepipeline::answer(500, "busy"));
    request({"0320"});
    ASSERT_TRUE(tilepipeline::waitUntil([] { return draxel_testing::postedTaskCount() == 1; }));
    request({});
    request({"0320"});
    ASSERT_TRUE(tilepipeline::waitUntil([&] { return m_gate.arrived() == 1; }));
    ASSERT_TRUE(pumpUntilDelivered(1));
    EXPECT_FALSE(m_delivered[0].ok);
    EXPECT_EQ(m_downloader->pendingCount(), 0u);

    m_downloader.reset();
    m_gate.open();
    // Give a request left running the time to answer (it would post to a dead downloader).
    tilepipeline::waitUntil([] { return draxel_testing::postedTaskCount() > 0; }, 1000);
    m_manager.reset();
    EXPECT_EQ(draxel_testing::postedTaskCount(), 0u);
}

}  // namespace
