/*
 * Checks the tile fetcher, which takes a task with a key and a URL, looks in the disk cache,
 * downloads on a miss, decodes the bytes and reports a status through the task's completion.
 * Outcomes may be written by worker threads, so they go into a list under a mutex and the tests
 * wait for its length to change. Hit counts on the local server tell a disk answer from a network
 * one. Size limits are tested through whole tasks, while format detection and further damaged
 * images are tested by calling the detection and decoding functions directly.
 */
#include "tiles/pipeline/tile_fetcher.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tiles/pipeline/tile_disk_cache.h"
#include "support/tile_pipeline_env.h"

namespace {

using tilepipeline::waitUntil;
using Fetcher = KvGeoTileFetcher;

struct Outcome {
    int64_t id;
    int32_t status;
    uint32_t width, height;
};

class TileFetcherTest : public tilepipeline::TileEngineTest {
protected:
    void SetUp() override {
        tilepipeline::TileEngineTest::SetUp();
        m_fetcher = std::make_unique<KvGeoTileFetcherThreads>(new KvGeoHTTPTransferPool(), new KvGeoTileDiskCacheQueue());
    }
    void TearDown() override {
        // Both gates open before the fixture goes, since the server's destructor joins its
        // handlers and would wait on one still held, for instance after a failed assertion.
        m_gate.open();
        m_hold.open();
        m_fetcher.reset();
        tilepipeline::TileEngineTest::TearDown();
    }

    Fetcher::Task task(const std::string& quadKey) {
        Fetcher::Task t;
        t.key = KvGeoTileKey(kAerial, KvGeoQuadKey(quadKey));
        t.url = m_server.url("/B" + quadKey);
        t.completion = [this](int64_t id, const Fetcher::Task&, Fetcher::TaskResult& result) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_outcomes.push_back({id, result.status, result.image.width(), result.image.height()});
        };
        return t;
    }
    size_t count() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_outcomes.size();
    }
    // Adds the task and waits for its outcome.
    Outcome fetch(const std::string& quadKey) {
        // The count is read before the task is added; read afterwards, it could already include
        // the outcome and the wait would run out. No other task may be pending here, or its
        // outcome could end the wait early and the search below would give status -1.
        const size_t before = count();
        const int64_t id = m_fetcher->addTask(task(quadKey));
        EXPECT_TRUE(waitUntil([&] { return count() > before; }));
        std::lock_guard<std::mutex> guard(m_lock);
        for (const Outcome& o : m_outcomes)
            if (o.id == id) return o;
        return {id, -1, 0, 0};
    }
    KvString cachedFile(const std::string& quadKey) {
        return tileDiskCache()->filePath(KvGeoTileKey(kAerial, KvGeoQuadKey(quadKey)));
    }
    bool isCached(const std::string& quadKey, std::string* bytes = nullptr) {
        // Opening the file itself tells an empty cached tile, whose file exists with no bytes,
        // from one that was never stored.
        std::ifstream in(toUtf8(cachedFile(quadKey)), std::ios::binary);
        if (!in) return false;
        if (bytes) *bytes = std::string(std::istreambuf_iterator<char>(in), {});
        return true;
    }

    // What the server's handlers use outlives the server, which joins them when it goes.
    tilepipeline::Gate m_gate;
    tilepipeline::Gate m_hold;
    std::mutex m_lock;
    std::vector<Outcome> m_outcomes;
    testsupport::HttpsTestServer m_server;
    std::unique_ptr<KvGeoTileFetcherThreads> m_fetcher;
};

TEST_F(TileFetcherTest, ADownloadedTileIsCachedAndNeverReachesTheNetworkAgain) {
    const std::string jpeg = tilepipeline::jfifJpeg();
    m_server.answer("/B0", tilepipeline::answer(200, jpeg, "image/jpeg"));
    const Outcome first = fetch("0");
    EXPECT_EQ(first.id, 1);
    EXPECT_EQ(first.status, Fetcher::kTaskOk);
    EXPECT_EQ(first.width, 8u);
    std::string cached;
    ASSERT_TRUE(isCached("0", &cached));
    EXPECT_TRUE(cached == jpeg);

    const std::vector<int64_t> ids = m_fetcher->addTasks({task("0"), task("0")});
    // Ids start at 1 in a new fetcher and rise by one per task, also across addTasks, which
    // returns them in task order.
    EXPECT_EQ(ids, (std::vector<int64_t>{2, 3}));
    ASSERT_TRUE(waitUntil([&] { return count() == 3; }));
    for (const Outcome& o : m_outcomes) EXPECT_EQ(o.status, Fetcher::kTaskOk);
    EXPECT_EQ(m_server.hits("/B0"), 1);
}

TEST_F(TileFetcherTest, WhatAnAnswerBecomesAndWhetherItIsCached) {
    struct Case {
        std::string key;
        testsupport::Answer answer;
        int32_t status;
        bool cached;
    } cases[] = {
        {"1", tilepipeline::answer(200, ""), Fetcher::kTaskEmpty, true},
        {"2", tilepipeline::answer(200, tilepipeline::patternPng(4, 4), "image/png"), Fetcher::kTaskOk, true},
        {"3", tilepipeline::answer(503, ""), Fetcher::kTaskFailed, false},
        {"30", tilepipeline::answer(429, ""), Fetcher::kTaskFailed, false},
        {"31", tilepipeline::answer(200, tilepipeline::exifJpeg(), "image/jpeg"), Fetcher::kTaskUndecodable, false},
        {"32", tilepipeline::answer(404, "no such tile"), Fetcher::kTaskUndecodable, false},
        // A passing refusal or an unfollowed redirect is no empty tile: cached, it would blank
        // the tile until the process ends.
        {"01", tilepipeline::answer(403, ""), Fetcher::kTaskFailed, false},
        {"02", tilepipeline::answer(401, ""), Fetcher::kTaskFailed, false},
        {"03", tilepipeline::answer(302, "").withHeader("Location", "/B2"), Fetcher::kTaskFailed, false},
        {"33", tilepipeline::answer(200, tilepipeline::jfifJpeg().substr(0, 100), "image/jpeg"), Fetcher::kTaskUndecodable, false},
    };
    // The redirect row names /B2, a tile that decodes, so a followed redirect would show as
    // kTaskOk instead of kTaskFailed.
    for (const Case& c : cases) m_server.answer("/B" + c.key, c.answer);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(fetch(c.key).status, c.status);
        std::string bytes;
        EXPECT_EQ(isCached(c.key, &bytes), c.cached);
        if (c.cached) {
            EXPECT_TRUE(bytes == c.answer.body);
        }
        // Asked again: a cached answer comes from the disk, any other from the server.
        EXPECT_EQ(fetch(c.key).status, c.status);
        EXPECT_EQ(m_server.hits("/B" + c.key), c.cached ? 1 : 2);
    }
}

// A JPEG of a few hundred bytes whose frame header claims side by side pixels.
std::string jpegClaiming(uint16_t side) {
    // The pixel data stays that of the small image; only the claimed size changes. 8192 is 0x2000,
    // so 0x20 and then 0x00 are written for both sides.
    std::string bytes = tilepipeline::jfifJpeg();
    const size_t frame = bytes.find("\xFF\xC0");
    // An empty result marks a missing frame header; the test that uses it asserts that the bytes
    // are not empty.
    if (frame == std::string::npos) return {};
    // Marker, length (2), precision (1), then height and width, big-endian.
    for (size_t at : {frame + 5, frame + 7}) {
        bytes[at] = static_cast<char>(side >> 8);
        bytes[at + 1] = static_cast<char>(side & 0xFF);
    }
    return bytes;
}

// The process's peak resident memory since the mark was last reset (the whole process's peak
// when the kernel does not let it be reset).
long peakKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}
void resetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    // Writing 5 here makes Linux set the peak back to the current resident size. The stream
    // flushes when it closes at the end of the function, before a caller reads the peak.
    clear << "5";
}

// The limit applies to each side: without a width from the provider it is 2 x 256 = 512, so 512 x
// 2 decodes and 2 x 513 does not. A provider width of 4096 would allow 8192, but the ceiling holds
// at 1024, as rows 12 and 13 show from either side.
TEST_F(TileFetcherTest, ImagesDecodeOnlyWithinTwiceTheProvidersImageWidth) {
    struct Case {
        std::string key;
        uint32_t providerWidth;  // 0: the provider names none (256)
        std::string bytes;
        int32_t status;
    } cases[] = {
        {"0", 0, tilepipeline::patternPng(512, 2), Fetcher::kTaskOk},
        {"1", 0, tilepipeline::patternPng(2, 513), Fetcher::kTaskUndecodable},
        {"2", 128, tilepipeline::patternPng(256, 256), Fetcher::kTaskOk},
        {"3", 128, tilepipeline::patternPng(257, 4), Fetcher::kTaskUndecodable},
        {"10", 0, jpegClaiming(8192), Fetcher::kTaskUndecodable},
        // Metadata claiming huge tiles moves no budget past the tile pixel ceiling.
        {"12", 4096, tilepipeline::patternPng(1024, 2), Fetcher::kTaskOk},
        {"13", 4096, tilepipeline::patternPng(1025, 2), Fetcher::kTaskUndecodable},
        {"22", 4096, tilepipeline::patternPng(2, 2048), Fetcher::kTaskUndecodable},
        {"11", 4096, jpegClaiming(8192), Fetcher::kTaskUndecodable},
    };
    // Reset after the cases are built, so that a passing peak from making the test images does not
    // count.
    resetPeak();
    const long before = peakKb();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_FALSE(c.bytes.empty());
        m_server.answer("/B" + c.key, tilepipeline::answer(200, c.bytes, "image/png"));
        Fetcher::Task t = task(c.key);
        t.imageWidth = c.providerWidth;
        const size_t seen = count();
        const int64_t id = m_fetcher->addTask(t);
        ASSERT_TRUE(waitUntil([&] { return count() > seen; }));
        // Taken after the wait, whose condition needs the same lock, and released at the end of
        // each round. With one task at a time, back() is its outcome.
        std::lock_guard<std::mutex> guard(m_lock);
        EXPECT_EQ(m_outcomes.back().id, id);
        EXPECT_EQ(m_outcomes.back().status, c.status);
        EXPECT_EQ(isCached(c.key), c.status == Fetcher::kTaskOk);
    }
    // The 8192-pixel claim was refused from its header: its 256 MB were never taken (the
    // margin leaves room for ThreadSanitizer's shadow of the worker's own memory).
    EXPECT_LT(peakKb() - before, 128 * 1024);
}

TEST_F(TileFetcherTest, ACachedFileThatDoesNotDecodeIsRemovedAndFetchedAgain) {
    KvGeoMemoryStream garbage;
    garbage.appendData("not an image", 12);
    ASSERT_TRUE(tileDiskCache()->store(KvGeoTileKey(kAerial, KvGeoQuadKey("20")), garbage));
    m_server.answer("/B20", tilepipeline::answer(200, tilepipeline::jfifJpeg(), "image/jpeg"));
    // The same request goes to the service, which has the tile: no gap, and the cache holds
    // the good copy from then on.
    EXPECT_EQ(fetch("20").status, Fetcher::kTaskOk);
    EXPECT_EQ(m_server.hits("/B20"), 1);
    EXPECT_TRUE(isCached("20"));
    EXPECT_EQ(fetch("20").status, Fetcher::kTaskOk);
    EXPECT_EQ(m_server.hits("/B20"), 1);
}

TEST_F(TileFetcherTest, CancelledAndUnfinishedTasksNeverComplete) {
    m_server.setHandler([this](const testsupport::SeenRequest&) {
        m_gate.pass();
        return tilepipeline::answer(200, tilepipeline::jfifJpeg(), "image/jpeg");
    });
    const std::vector<int64_t> ids = m_fetcher->addTasks({task("0"), task("1"), task("2"), task("3")});
    ASSERT_TRUE(waitUntil([&] { return m_gate.arrived() == 4; }));
    // The two tasks are cancelled while their downloads hang in the gate, so any answer that still
    // arrives for them must be dropped. 999 was not handed out to a task and must do no harm.
    m_fetcher->cancelTasks({ids[0], ids[1], 999});
    m_gate.open();
    ASSERT_TRUE(waitUntil([&] { return count() == 2; }));

    // Destroying the fetcher while a download runs joins both workers and calls nothing.
    m_server.setHandler([this](const testsupport::SeenRequest&) {
        m_hold.pass();
        return tilepipeline::answer(200, "");
    });
    // New keys, because tiles already cached by the first half would not reach the server; a
    // second gate, because the first is open by now.
    m_fetcher->addTasks({task("00"), task("01")});
    ASSERT_TRUE(waitUntil([&] { return m_hold.arrived() == 2; }));
    // Resetting with the gate still shut shows that the destructor does not wait for the server to
    // answer.
    m_fetcher.reset();
    m_hold.open();
    std::lock_guard<std::mutex> guard(m_lock);
    ASSERT_EQ(m_outcomes.size(), 2u);
    for (const Outcome& o : m_outcomes) EXPECT_TRUE(o.id == ids[2] || o.id == ids[3]) << o.id;
}

TEST_F(TileFetcherTest, DetectsOnlyJfifJpegAndPng) {
    auto detect = [](const std::string& bytes, KvGiImageFormat& format) {
        KvGeoMemoryStream s;
        s.appendData(bytes.data(), static_cast<unsigned>(bytes.size()));
        return detectImageType(&s, format);
    };
    KvGiImageFormat format = kGiFormatUnknown;
    EXPECT_TRUE(detect(tilepipeline::jfifJpeg(), format));
    EXPECT_EQ(format, kGiFormatJpeg);
    EXPECT_TRUE(detect(tilepipeline::patternPng(2, 2), format));
    EXPECT_EQ(format, kGiFormatPng);
    EXPECT_FALSE(detect(tilepipeline::exifJpeg(), format));
    EXPECT_FALSE(detect(std::string("\xFF\xD8\xFF\xE0", 4), format)) << "the signature alone is no image";
    EXPECT_FALSE(detectImageType(nullptr, format));
}

TEST_F(TileFetcherTest, BrokenOrHugeImagesDoNotDecode) {
    std::string damagedPng = tilepipeline::patternPng(32, 32);
    // Inverting 16 bytes in the middle leaves signature and header intact, so the failure has to
    // be found in the data.
    for (size_t i = damagedPng.size() / 2; i < damagedPng.size() / 2 + 16; ++i) damagedPng[i] = char(~damagedPng[i]);
    std::string damagedJpeg = tilepipeline::jfifJpeg();
    // Eight bytes near the end are overwritten and the last two left alone, where a JPEG keeps its
    // end marker, so the file does not look cut short.
    for (size_t i = damagedJpeg.size() - 10; i < damagedJpeg.size() - 2; ++i) damagedJpeg[i] = char(0xFF);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"truncated JPEG", tilepipeline::jfifJpeg().substr(0, 40)},
        {"damaged JPEG", damagedJpeg},
        {"damaged PNG", damagedPng},
        {"PNG wider than any tile", tilepipeline::patternPng(9000, 1)},
    };
    for (const auto& c : cases) {
        KvGeoMemoryStream stream;
        stream.appendData(c.bytes.data(), static_cast<unsigned>(c.bytes.size()));
        KvGiImageBGRA32 image;
        // The limit of 16384 lies above 9000, so the wide PNG is refused by a bound other than
        // this argument.
        EXPECT_FALSE(decodeTileImage(&stream, image, 16384)) << c.what;
        // The caller owns the pixels; after a failed decode that left none, delete[] on null does
        // nothing.
        delete[] image.pixels;
    }
    // The sound image decodes, so the cases above fail for their damage alone.
    KvGeoMemoryStream sound;
    const std::string png = tilepipeline::patternPng(32, 32);
    sound.appendData(png.data(), static_cast<unsigned>(png.size()));
    KvGiImageBGRA32 image;
    // The limit equals the image's side: the bound is inclusive.
    ASSERT_TRUE(decodeTileImage(&sound, image, 32));
    EXPECT_EQ(image.width, 32u);
    delete[] image.pixels;
}

}  // namespace
