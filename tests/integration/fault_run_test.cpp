// The whole tile pipeline against a server that misbehaves in every way a tile server can:
// errors, connections cut mid-body, stalls past the transfer time-out, bytes that are no
// image, empty answers. Each request must be answered exactly once, nothing may hang, no
// failure may be cached as a tile, the pipeline must recover fully once the server does, and
// no thread of it may outlive it.

#include <dirent.h>
#include <turbojpeg.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "draxel_testing/host_testing.h"
#include "tiles/pipeline/blocking_downloader.h"
#include "tiles/pipeline/tile_disk_cache.h"
#include "tiles/pipeline/tile_download_manager.h"
#include "support/tile_pipeline_env.h"

namespace {

enum class Fault { kNone, kServerError, kReset, kStall, kGarbage, kEmpty };

// Out of every 20 tiles: 2 answer 500, 2 are cut mid-body, 2 stall, 1 is garbage, 1 is empty.
Fault faultOf(int index) {
    switch (index % 20) {
        case 0: case 1: return Fault::kServerError;
        case 2: case 3: return Fault::kReset;
        case 4: case 5: return Fault::kStall;
        case 6: return Fault::kGarbage;
        case 7: return Fault::kEmpty;
        default: return Fault::kNone;
    }
}

constexpr int kTiles = 200;
// Long enough for a connection whose first SYN the server's short listen queue dropped (the
// kernel retries after 1 s, then 2 s more), short enough to end the stalls soon.
constexpr uint32_t kTransferTimeoutMs = 5000;
constexpr int kStallMs = 9000;

// Level-8 tiles under "0123"; their level-7 parents all have imagery.
std::string quadKeyOf(int index) {
    std::string key = "0123";
    for (int shift = 6; shift >= 0; shift -= 2) key += char('0' + ((index >> shift) & 3));
    return key;
}

int threadCount() {
    int n = 0;
    if (DIR* dir = ::opendir("/proc/self/task")) {
        while (dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.') ++n;
        ::closedir(dir);
    }
    return n;
}

// A 256-pixel JPEG with texture and noise, different for every seed.
std::string noisyJpeg(unsigned seed) {
    constexpr int kSize = 256;
    std::vector<unsigned char> rgb(kSize * kSize * 3);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> noise(-24, 24);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            for (int c = 0; c < 3; ++c) {
                const int base = ((x * (c + 1) + y * (3 - c) + int(seed) * 17) & 0xFF) / 2 + 64;
                rgb[(y * kSize + x) * 3 + c] = static_cast<unsigned char>(std::clamp(base + noise(random), 0, 255));
            }
    tjhandle tj = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const int rc = tjCompress2(tj, rgb.data(), kSize, 0, kSize, TJPF_RGB, &out, &size, TJSAMP_420, 80, 0);
    std::string jpeg = rc == 0 ? std::string(reinterpret_cast<char*>(out), size) : std::string();
    tjFree(out);
    tjDestroy(tj);
    return jpeg;
}

class Provider : public KvGeoUrlProvider {
public:
    explicit Provider(testsupport::HttpsTestServer& server) : m_server(server) {}
    std::string tileUrl(const KvGeoTileKey& key) override { return m_server.url("/t/" + std::string(key.quadKey)); }

private:
    testsupport::HttpsTestServer& m_server;
};

class FaultRunTest : public tilepipeline::TileEngineTest {
protected:
    void SetUp() override {
        tilepipeline::TileEngineTest::SetUp();
        for (int i = 0; i < kTiles; ++i) {
            m_keys.emplace_back(kAerial, KvGeoQuadKey(quadKeyOf(i)));
            m_images[quadKeyOf(i)] = noisyJpeg(unsigned(i + 1));
            ASSERT_FALSE(m_images[quadKeyOf(i)].empty());
        }
        m_server.setHandler([this](const testsupport::SeenRequest& r) { return answerFor(r.path.substr(3)); });
    }

    testsupport::Answer answerFor(const std::string& quadKey) {
        const std::string jpeg = m_images.count(quadKey) ? m_images.at(quadKey) : noisyJpeg(7);
        const testsupport::Answer ok = tilepipeline::answer(200, jpeg, "image/jpeg");
        if (!m_faulty.load() || quadKey.size() != 8) return ok;
        switch (faultOf(indexOf(quadKey))) {
            case Fault::kServerError: return tilepipeline::answer(500, "internal error");
            case Fault::kReset: return testsupport::Answer(ok).withReset(long(jpeg.size() / 2));
            case Fault::kStall: return testsupport::Answer(ok).withDelay(kStallMs);
            case Fault::kGarbage: return tilepipeline::answer(200, std::string(5000, '\x5a'), "image/jpeg");
            case Fault::kEmpty: return tilepipeline::answer(200, "", "image/jpeg");
            case Fault::kNone: break;
        }
        return ok;
    }
    static int indexOf(const std::string& quadKey) {
        int index = 0;
        for (size_t i = 4; i < quadKey.size(); ++i) index = index * 4 + (quadKey[i] - '0');
        return index;
    }
    // The first pass ends stalled transfers after a short time; the second, as in use, does not.
    KvGeoTileDownloadManager* newPipeline(bool shortTimeOut) {
        KvGeoHTTPTransferLimits limits;
        if (shortTimeOut) limits.transferTimeoutMs = kTransferTimeoutMs;
        return createTileDownloadManager(limits);
    }

    std::map<std::string, std::string> m_images;
    std::atomic<bool> m_faulty{true};
    std::vector<KvGeoTileKey> m_keys;
    draxel_testing::HostSession m_host;
    testsupport::HttpsTestServer m_server;
    Provider m_provider{m_server};
};

struct Outcome {
    int calls = 0;
    bool ok = false;
    uint32_t width = 0;
};

TEST_F(FaultRunTest, EveryRequestIsAnsweredOnceNoFailureIsCachedAndAHealthyServerFillsEveryTile) {
    const int threadsBefore = threadCount();

    // First pass: every request answered exactly once, as its fault says.
    std::mutex lock;
    std::map<int64_t, Outcome> outcomes;
    std::vector<int64_t> ids;
    {
        std::unique_ptr<KvGeoTileDownloadManager> manager(newPipeline(true));
        ids = manager->requestTiles(
            m_keys,
            [&](int64_t id, const KvGeoTileKey&, KvGeoImageWrapper& image, bool ok) {
                std::lock_guard<std::mutex> guard(lock);
                Outcome& o = outcomes[id];
                ++o.calls;
                o.ok = ok;
                o.width = image.width();
            },
            &m_provider);
        ASSERT_EQ(ids.size(), size_t(kTiles));
        const bool allAnswered = tilepipeline::waitUntil(
            [&] {
                std::lock_guard<std::mutex> guard(lock);
                return outcomes.size() == size_t(kTiles);
            },
            60000);
        ASSERT_TRUE(allAnswered) << "the pipeline hangs";
        // Destroying the pipeline joins its workers: an answer given twice would be in by now.
    }
    for (int i = 0; i < kTiles; ++i) {
        const std::string key = quadKeyOf(i);
        const Outcome& o = outcomes[ids[i]];
        EXPECT_EQ(o.calls, 1) << key;
        const Fault fault = faultOf(i);
        switch (fault) {
            case Fault::kNone:
                EXPECT_TRUE(o.ok && o.width == 256) << key;
                break;
            case Fault::kEmpty:
                // No imagery of its own: the covering quarter of its parent.
                EXPECT_TRUE(o.ok && o.width == 128) << key;
                break;
            default:
                EXPECT_FALSE(o.ok) << key;
                EXPECT_EQ(o.width, 0u) << key;
        }
        // Only what the server really sent as the tile is cached: its image, or nothing at all
        // for an empty tile.
        std::unique_ptr<KvGeoMemoryStream> cached(tileDiskCache()->load(m_keys[i]));
        if (fault == Fault::kNone) {
            ASSERT_TRUE(cached) << key;
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(cached->getData()), cached->getSize()), m_images[key]) << key;
        } else if (fault == Fault::kEmpty) {
            ASSERT_TRUE(cached) << key;
            EXPECT_EQ(cached->getSize(), 0u) << key;
        } else {
            EXPECT_FALSE(cached) << key;
        }
    }

    // Second pass, through a new pipeline, once the server is healthy: every tile arrives.
    m_faulty = false;
    {
        std::unique_ptr<KvGeoTileDownloadManager> manager(newPipeline(false));
        KvGeoBlockingDownloader downloader(manager.get(), nullptr, 30000);
        const auto tiles = downloader.download(m_keys, &m_provider);
        EXPECT_FALSE(downloader.failed());
        EXPECT_FALSE(downloader.timedOut());
        ASSERT_EQ(tiles.size(), size_t(kTiles));
        for (const auto& [key, image] : tiles) EXPECT_GT(image.width(), 0u) << std::string(key.quadKey);
    }

    EXPECT_EQ(threadCount(), threadsBefore) << "a thread outlived the pipeline";
}

}  // namespace
