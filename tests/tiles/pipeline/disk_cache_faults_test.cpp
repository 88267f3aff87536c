// The disk tile cache against what a real temporary folder can hold: FIFOs, links, huge sparse
// files, files cut short, a file-size limit, and folders left by processes that died.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "draxel_testing/host_testing.h"
#include "support/tile_pipeline_env.h"
#include "tiles/pipeline/tile_disk_cache.h"
#include "tiles/pipeline/tile_fetcher.h"

namespace {

using Fetcher = KvGeoTileFetcher;
using tilepipeline::waitUntil;

std::string native(const KvString& path) { return toUtf8(path); }

bool present(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

KvGeoMemoryStream streamOf(const std::string& bytes) {
    KvGeoMemoryStream s;
    s.appendData(bytes.data(), static_cast<unsigned>(bytes.size()));
    return s;
}

// The names in folder, "." and ".." left out.
std::set<std::string> entries(const std::string& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) names.insert(entry.path().filename());
    return names;
}

std::set<std::string> cacheFoldersIn(const std::string& parent) {
    std::set<std::string> folders;
    for (const std::string& name : entries(parent))
        if (name.size() == 20 && std::filesystem::is_directory(parent + "/" + name)) folders.insert(name);
    return folders;
}

// The process's peak resident memory since the mark was last reset.
long peakKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Ends a hang on a FIFO: unless disarmed within the limit, opens it for writing (which lets a
// reader blocked in open go on) and closes it again (which ends a blocked read).
class FifoWatchdog {
public:
    FifoWatchdog(std::string fifo, int limitMs) : m_fifo(std::move(fifo)) {
        m_thread = std::thread([this, limitMs] {
            std::unique_lock<std::mutex> guard(m_lock);
            if (m_changed.wait_for(guard, std::chrono::milliseconds(limitMs), [this] { return m_disarmed; })) return;
            m_fired = true;
            // Until the reader is gone: it may still be on its way into open.
            while (!m_disarmed) {
                const int fd = ::open(m_fifo.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) ::close(fd);
                m_changed.wait_for(guard, std::chrono::milliseconds(20));
            }
        });
    }
    ~FifoWatchdog() { disarm(); }
    void disarm() {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_disarmed = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable()) m_thread.join();
    }
    bool fired() const { return m_fired; }

private:
    std::string m_fifo;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_disarmed = false;
    std::atomic<bool> m_fired{false};
    std::thread m_thread;
};

class DiskCacheFaultsTest : public tilepipeline::TileEngineTest {
protected:
    void SetUp() override {
        tilepipeline::TileEngineTest::SetUp();
        char name[] = "/tmp/tile-cache-faults-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        m_parent = name;
        // The process's own cache goes into this test's folder.
        m_tmpdir = std::make_unique<tilepipeline::ScopedEnv>("TMPDIR", m_parent);
    }
    void TearDown() override {
        destroyTileDiskCache();
        m_tmpdir.reset();
        std::error_code error;
        std::filesystem::remove_all(m_parent, error);
        tilepipeline::TileEngineTest::TearDown();
    }

    std::string m_parent;
    std::unique_ptr<tilepipeline::ScopedEnv> m_tmpdir;
};

struct Outcome {
    int64_t id;
    int32_t status;
};

class DiskCacheFetchTest : public DiskCacheFaultsTest {
protected:
    void SetUp() override {
        DiskCacheFaultsTest::SetUp();
        m_fetcher = std::make_unique<KvGeoTileFetcherThreads>(new KvGeoHTTPTransferPool(), new KvGeoTileDiskCacheQueue());
    }
    void TearDown() override {
        m_fetcher.reset();
        DiskCacheFaultsTest::TearDown();
    }

    Fetcher::Task task(const std::string& quadKey) {
        Fetcher::Task t;
        t.key = tilepipeline::aerial(quadKey);
        t.url = m_server.url("/B" + quadKey);
        t.completion = [this](int64_t id, const Fetcher::Task&, Fetcher::TaskResult& result) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_outcomes.push_back({id, result.status});
        };
        return t;
    }
    // The outcome of the task with that id once it is in; -1 when it never came.
    int32_t outcomeOf(int64_t id) {
        int32_t status = -1;
        waitUntil([&] {
            std::lock_guard<std::mutex> guard(m_lock);
            for (const Outcome& o : m_outcomes)
                if (o.id == id) status = o.status;
            return status != -1;
        });
        return status;
    }
    int32_t fetch(const std::string& quadKey) { return outcomeOf(m_fetcher->addTask(task(quadKey))); }
    std::string cachedFile(const std::string& quadKey) { return native(tileDiskCache()->filePath(tilepipeline::aerial(quadKey))); }

    std::mutex m_lock;
    std::vector<Outcome> m_outcomes;
    testsupport::HttpsTestServer m_server;
    std::unique_ptr<KvGeoTileFetcherThreads> m_fetcher;
};

// Every case: a tile is downloaded and cached, then its file is damaged as a real folder may be.
// The next request for it drops the damaged file and downloads the tile again, without holding
// up the main thread and without reading the damage into memory.
TEST_F(DiskCacheFetchTest, ADamagedCachedFileIsRemovedAndTheTileIsFetchedAgainAtOnce) {
    const std::string jpeg = tilepipeline::jfifJpeg();
    const std::string fifoElsewhere = m_parent + "/fifo-elsewhere";
    ASSERT_EQ(::mkfifo(fifoElsewhere.c_str(), 0600), 0);
    const struct Case {
        const char* what;
        std::string key;
        // Damages the file; answers the FIFO a read could hang on, or "".
        std::function<std::string(const std::string& file)> damage;
    } cases[] = {
        {"a FIFO", "0",
         [](const std::string& file) {
             ::unlink(file.c_str());
             return ::mkfifo(file.c_str(), 0600) == 0 ? file : std::string("?");
         }},
        {"a link to a FIFO", "1",
         [&](const std::string& file) {
             ::unlink(file.c_str());
             return ::symlink(fifoElsewhere.c_str(), file.c_str()) == 0 ? fifoElsewhere : std::string("?");
         }},
        {"a sparse file over 2 GiB", "2",
         [](const std::string& file) { return ::truncate(file.c_str(), 3LL << 30) == 0 ? "" : "?"; }},
        {"a sparse file over the tile size", "3",
         [](const std::string& file) { return ::truncate(file.c_str(), 160LL << 20) == 0 ? "" : "?"; }},
        {"an empty file where an image was", "10",
         [](const std::string& file) { return ::truncate(file.c_str(), 0) == 0 ? "" : "?"; }},
        {"an image cut short", "11",
         [&](const std::string& file) { return ::truncate(file.c_str(), off_t(jpeg.size() / 2)) == 0 ? "" : "?"; }},
    };
    resetPeak();
    const long before = peakKb();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_server.answer("/B" + c.key, tilepipeline::answer(200, jpeg, "image/jpeg"));
        // An uncached neighbour, asked for by the main thread while the damaged file is read.
        m_server.answer("/B" + c.key + "3", tilepipeline::answer(200, jpeg, "image/jpeg"));
        ASSERT_EQ(fetch(c.key), Fetcher::kTaskOk);
        const std::string file = cachedFile(c.key);
        ASSERT_TRUE(present(file));
        const std::string fifo = c.damage(file);
        ASSERT_NE(fifo, "?");

        std::unique_ptr<FifoWatchdog> watchdog;
        if (!fifo.empty()) watchdog = std::make_unique<FifoWatchdog>(fifo, 5000);
        const int64_t damaged = m_fetcher->addTask(task(c.key));
        const int64_t neighbour = m_fetcher->addTask(task(c.key + "3"));
        // The damaged copy is dropped and the same request fetches the tile again.
        EXPECT_EQ(outcomeOf(damaged), Fetcher::kTaskOk);
        EXPECT_EQ(outcomeOf(neighbour), Fetcher::kTaskOk);
        EXPECT_EQ(m_server.hits("/B" + c.key), 2);
        EXPECT_TRUE(present(file)) << "the tile fetched again is not cached";
        EXPECT_EQ(fetch(c.key), Fetcher::kTaskOk);
        EXPECT_EQ(m_server.hits("/B" + c.key), 2);
        if (watchdog) {
            watchdog->disarm();
            EXPECT_FALSE(watchdog->fired()) << "the FIFO held up the disk worker and the main thread";
        }
    }
    // No damaged file was read: reading the 160 MiB one would take that much at least (the
    // margin leaves room for ThreadSanitizer's shadow of the workers' own memory).
    EXPECT_LT(peakKb() - before, 128 * 1024);
}

// A zero-byte answer is the server's "no imagery here" and stays one on the disk; only a file
// that no longer holds what was stored is taken as damaged.
TEST_F(DiskCacheFaultsTest, AnEmptyTileStaysEmptyAndAFileChangedOnDiskIsDamaged) {
    KvGeoTileDiskCache cache(fromUtf8(m_parent));
    const KvGeoTileKey empty = tilepipeline::aerial("2");
    const KvGeoTileKey image = tilepipeline::aerial("3");
    ASSERT_TRUE(cache.store(empty, streamOf("")));
    ASSERT_TRUE(cache.store(image, streamOf("image bytes")));
    std::unique_ptr<KvGeoMemoryStream> loaded(cache.load(empty));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->getSize(), 0u);

    // Grown on the disk (another writer): no longer the tile that was stored.
    std::ofstream(native(cache.filePath(image)), std::ios::app) << " and more";
    loaded.reset(cache.load(image));
    EXPECT_FALSE(loaded);
    EXPECT_FALSE(cache.contains(image));
    EXPECT_FALSE(present(native(cache.filePath(image))));
    EXPECT_TRUE(cache.contains(empty));
}

// Under a file-size limit the host lives on: a tile past the limit is not stored and leaves
// nothing behind, a smaller one is stored whole. Answers the exit code of the child process.
int storeUnderAFileSizeLimit(const std::string& parent) {
    draxel_testing::HostSession host;
    const rlimit limit{64 * 1024, 64 * 1024};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
    bool ok;
    {
        KvGeoTileDiskCache cache(fromUtf8(parent));
        const bool big = cache.store(tilepipeline::aerial("0"), streamOf(std::string(100 * 1024, 'x')));
        const bool small = cache.store(tilepipeline::aerial("1"), streamOf(std::string(1024, 'y')));
        std::unique_ptr<KvGeoMemoryStream> loaded(cache.load(tilepipeline::aerial("1")));
        std::set<std::string> names = entries(native(cache.folder()));
        names.erase("lock");
        ok = !big && small && !cache.contains(tilepipeline::aerial("0")) && loaded && loaded->getSize() == 1024 &&
             names == std::set<std::string>{"B1"};
        if (!ok) std::fprintf(stderr, "big %d small %d files %zu\n", big, small, names.size());
    }
    std::error_code error;
    std::filesystem::remove_all(parent, error);
    return ok ? 0 : 1;
}

TEST_F(DiskCacheFaultsTest, UnderAFileSizeLimitAStoreFailsAndLeavesNoFile) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(storeUnderAFileSizeLimit(m_parent)), ::testing::ExitedWithCode(0), "");
}

// A process that dies leaves its folder; the next cache made in the same place removes it, but
// never the folder of a process that still runs, nor one it did not make.
TEST_F(DiskCacheFaultsTest, FoldersOfDeadProcessesAreRemovedWhenTheNextCacheStarts) {
    const KvString parent = fromUtf8(m_parent);
    // Still runs, until its pipe closes.
    int status = 0;
    int toLive[2], fromLive[2];
    ASSERT_EQ(::pipe(toLive), 0);
    ASSERT_EQ(::pipe(fromLive), 0);
    const pid_t live = ::fork();
    ASSERT_GE(live, 0);
    if (live == 0) {
        ::close(toLive[1]);
        ::close(fromLive[0]);
        KvGeoTileDiskCache cache(parent);
        const std::string folder = native(cache.folder());
        if (::write(fromLive[1], folder.c_str(), folder.size()) <= 0) std::_Exit(1);
        ::close(fromLive[1]);
        char c;
        while (::read(toLive[0], &c, 1) > 0) {
        }
        std::_Exit(0);
    }
    ::close(toLive[0]);
    ::close(fromLive[1]);
    char buffer[512] = {};
    const ssize_t n = ::read(fromLive[0], buffer, sizeof buffer - 1);
    ::close(fromLive[0]);
    ASSERT_GT(n, 0);
    const std::string liveFolder(buffer, size_t(n));

    // Dies with its cache in use: a tile and all.
    const pid_t dead = ::fork();
    ASSERT_GE(dead, 0);
    if (dead == 0) {
        auto* cache = new KvGeoTileDiskCache(parent);
        const bool stored = cache->store(tilepipeline::aerial("0"), streamOf("tile"));
        std::_Exit(cache->isEnabled() && stored ? 0 : 1);
    }
    ASSERT_EQ(::waitpid(dead, &status, 0), dead);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::set<std::string> leftByDead = cacheFoldersIn(m_parent);
    leftByDead.erase(std::filesystem::path(liveFolder).filename());
    ASSERT_EQ(leftByDead.size(), 1u);

    // Named like a cache folder, but not made by one.
    const std::string foreign = m_parent + "/QWERTYUIOPASDFGHJKLZ";
    ASSERT_EQ(::mkdir(foreign.c_str(), 0700), 0);
    std::ofstream(foreign + "/B0") << "not ours";

    {
        KvGeoTileDiskCache next(parent);
        ASSERT_TRUE(next.isEnabled());
        for (const std::string& name : leftByDead) EXPECT_FALSE(present(m_parent + "/" + name)) << "left by a dead process";
        EXPECT_TRUE(present(liveFolder)) << "its process still runs";
        EXPECT_TRUE(present(foreign + "/B0"));
        EXPECT_TRUE(present(native(next.folder())));

        ::close(toLive[1]);
        ASSERT_EQ(::waitpid(live, &status, 0), live);
        // The folder of the process that just ended goes too; the cache of this one stays.
        KvGeoTileDiskCache another(parent);
        EXPECT_FALSE(present(liveFolder));
        EXPECT_TRUE(present(native(next.folder())));
        EXPECT_TRUE(present(native(another.folder())));
    }
    EXPECT_EQ(cacheFoldersIn(m_parent), std::set<std::string>{"QWERTYUIOPASDFGHJKLZ"});
}

}  // namespace
