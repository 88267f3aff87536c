#include "tiles/pipeline/blocking_downloader.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tiles/core/progress_meter.h"
#include "downloaders_fixture.h"

namespace {

using draxel_testing::ProgressMeterRecord;
using tiledownloaders::aerial;
using tiledownloaders::pathOf;

std::vector<KvGeoTileKey> keys(const std::vector<std::string>& quadKeys) {
    std::vector<KvGeoTileKey> out;
    for (const auto& k : quadKeys) out.push_back(aerial(k));
    return out;
}

ProgressMeterRecord onlyMeter() {
    const auto meters = draxel_testing::progressMeters();
    EXPECT_EQ(meters.size(), 1u);
    return meters.empty() ? ProgressMeterRecord{} : meters.front();
}

using BlockingDownloaderTest = tiledownloaders::PipelineTest;

TEST_F(BlockingDownloaderTest, ThreeTilesAnsweredOkAdvanceTheMeterThreeSteps) {
    {
        KvGeoDefaultProgressMeter meter(3, L"Downloading map tiles");
        KvGeoBlockingDownloader downloader(m_manager.get(), &meter);
        // Nothing to fetch: nothing requested, nothing reported.
        EXPECT_TRUE(downloader.download({}, &m_provider).empty());
        EXPECT_EQ(m_server.totalHits(), 0);
        EXPECT_EQ(onlyMeter().steps, 0);

        const auto tiles = downloader.download(keys({"0210", "0211", "0212"}), &m_provider);
        ASSERT_EQ(tiles.size(), 3u);
        for (const auto& [key, image] : tiles) EXPECT_EQ(image.width(), 8u) << std::string(key.quadKey);
        EXPECT_FALSE(downloader.failed());
        EXPECT_FALSE(downloader.timedOut());
        EXPECT_EQ(onlyMeter().steps, 3);
    }
    const ProgressMeterRecord record = onlyMeter();
    EXPECT_EQ(record.limit, 3);
    EXPECT_TRUE(record.started);
    EXPECT_EQ(record.text, L"Downloading map tiles");
    EXPECT_TRUE(record.stopped);
    EXPECT_TRUE(record.deleted);

    // From the disk cache the answers may all be in before the downloader first waits; the
    // meter still shows every tile.
    for (int round = 0; round < 20; ++round) {
        draxel_testing::clearProgressMeters();
        KvGeoDefaultProgressMeter meter(3, L"again");
        KvGeoBlockingDownloader downloader(m_manager.get(), &meter);
        EXPECT_EQ(downloader.download(keys({"0210", "0211", "0212"}), &m_provider).size(), 3u);
        ASSERT_EQ(onlyMeter().steps, 3) << "round " << round;
    }
    for (const char* k : {"0210", "0211", "0212"}) EXPECT_EQ(m_server.hits(pathOf(k)), 1);
}

TEST_F(BlockingDownloaderTest, ASecondTileThatFailsEndsTheDownloadWithTheTilesThatArrived) {
    // The second tile fails only once the first is stored: the download worker then finishes
    // the first before it reads the failure. The third never answers while the download runs.
    before("0221", [] { tilepipeline::waitUntil([] { return tileDiskCache()->contains(aerial("0220")); }); });
    tile("0221", tilepipeline::answer(500, "server error"));
    gated("0222");
    KvGeoDefaultProgressMeter meter(3, L"Downloading map tiles");
    KvGeoBlockingDownloader downloader(m_manager.get(), &meter);
    const auto tiles = downloader.download(keys({"0220", "0221", "0222"}), &m_provider);
    ASSERT_EQ(tiles.size(), 1u);
    EXPECT_EQ(std::string(tiles.begin()->first.quadKey), "0220");
    EXPECT_TRUE(downloader.failed());
    EXPECT_FALSE(downloader.timedOut());
    EXPECT_EQ(onlyMeter().steps, 2);
}

TEST_F(BlockingDownloaderTest, ATileThatNeverAnswersEndsTheDownloadAfterTheWaitTimeOut) {
    gated("0231");
    KvGeoDefaultProgressMeter meter(2, L"Downloading map tiles");
    KvGeoBlockingDownloader downloader(m_manager.get(), &meter, 1000);
    const auto tiles = downloader.download(keys({"0230", "0231"}), &m_provider);
    ASSERT_EQ(tiles.size(), 1u);
    EXPECT_EQ(std::string(tiles.begin()->first.quadKey), "0230");
    EXPECT_TRUE(downloader.timedOut());
    EXPECT_FALSE(downloader.failed());
    EXPECT_EQ(onlyMeter().steps, 1);
    // The unanswered request was cancelled: once the server answers, nothing lands.
    m_gate.open();
    tilepipeline::waitUntil([] { return tileDiskCache()->contains(aerial("0231")); }, 500);
    m_manager.reset();
    EXPECT_FALSE(tileDiskCache()->contains(aerial("0231")));
}

TEST_F(BlockingDownloaderTest, ATileServiceThatNeverAnswersEndsTheWaitWithAFailureAtTheStallLimit) {
    tilepipeline::setSetting(L"NetworkTimeout", 1000u);
    std::unique_ptr<KvGeoTileDownloadManager> manager(createTileDownloadManager());
    // Accepts and never answers, not even the TLS handshake; and one that answers the
    // handshake but holds the tile.
    testsupport::SilentServer silent;
    struct SilentProvider : KvGeoUrlProvider {
        int port = 0;
        std::string tileUrl(const KvGeoTileKey& key) override {
            return "https://127.0.0.1:" + std::to_string(port) + pathOf(key.quadKey);
        }
    } silentProvider;
    silentProvider.port = silent.port();
    tile("0213", tilepipeline::answer(200, tilepipeline::jfifJpeg(), "image/jpeg").withDelay(60000));

    struct Case {
        KvGeoUrlProvider* provider;
        std::string quadKey;
    } cases[] = {{&silentProvider, "0210"}, {&m_provider, "0213"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quadKey);
        KvGeoBlockingDownloader downloader(manager.get(), nullptr);
        const auto began = std::chrono::steady_clock::now();
        EXPECT_TRUE(downloader.download(keys({c.quadKey}), c.provider).empty());
        // The transfer's failure ends the wait, long before the wait's own time-out.
        EXPECT_TRUE(downloader.failed());
        EXPECT_FALSE(downloader.timedOut());
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(30));
    }
    EXPECT_GE(silent.accepted(), 1);
}

}  // namespace
