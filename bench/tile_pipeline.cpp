// tile_pipeline: how fast the tile pipeline fetches, decodes and caches 1,024 distinct 256-pixel
// JPEG tiles from a loopback HTTPS server, next to what the network alone (libcurl's multi
// interface, 40 transfers at once, same TLS) and the decoder alone (libjpeg-turbo, one thread)
// can do, with the peak memory of each phase. Every phase runs several times (in rounds); the
// table (or --json) gives the medians.
//
//   tile_pipeline [--json] [--runs N] [--quality Q] [--server tuned|test]
//
// Reference B does the decoding work the pipeline does: each tile decoded into a pixel array of
// its own that is kept, as the pipeline's images are; in the host's pixel arrays (memory
// populated ahead, pixels not cleared) it is the like-for-like reference of the pipeline's
// decode step, and the reused-buffer figure beside it is the ceiling. The download worker only
// receives; decoding and storing run on the pipeline's decoders beside it, so the cold pipeline
// is measured against reference A, the network alone.
//
// Every pipeline of the process shares one connection cache (the one download worker's), and the
// handshakes column counts the connections each phase opened. The cold pipeline starts as
// reference A does, from no connection and no TLS session (the process's are closed before it),
// so cold / A is like for like; the later pipeline runs right after it, as a new pipeline of a
// process that has spoken to the server does, on the connections the cold one left open (no
// handshake expected).
//
// The server is the tests' loopback HTTPS server library (cpp-httplib under the tests' own
// authority). "tuned" (the default) sets it up as a production server would be: TCP_NODELAY,
// long keep-alive, a long listen queue. "test" is the tests' HttpsTestServer as it is, whose
// defaults (Nagle's algorithm on, five requests per connection, a listen queue of 5) make it
// measure the server rather than the client.

#include <dirent.h>
#include <malloc.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <time.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <httplib.h>

#include <thread>

#include "bench_support.h"
#include "draxel/host_app.h"
#include "draxel/image_services.h"
#include "platform/registry.h"
#include "support/https_server.h"
#include "tiles/pipeline/blocking_downloader.h"
#include "tiles/net/curl_options.h"
#include "tiles/pipeline/tile_disk_cache.h"
#include "tiles/pipeline/tile_download_manager.h"
#include "tiles/pipeline/tile_fetcher.h"
#include "util/text/utf8.h"

namespace {

constexpr int kLevel = 5;  // 4^5 = 1,024 tiles
constexpr int kTileSize = 256;
constexpr size_t kParallel = 40;

using bench::Clock;
using bench::jsonText;
using bench::maxRssKb;
using bench::resetPeak;
using bench::secondsSince;
using bench::statusKb;

// CPU seconds of each thread of the process, by thread id, from the kernel's per-thread CPU
// clocks (nanoseconds; the tick counts of /proc/.../stat are 10 ms coarse, as long as a phase).
double threadCpuSeconds(int tid) {
    // The clock id of another thread of this process: the kernel's encoding of a per-thread
    // scheduler clock (pid bits inverted, shifted by 3, then "thread" and "sched").
    const clockid_t clock = static_cast<clockid_t>((~static_cast<unsigned>(tid) << 3) | 6u);
    timespec ts{};
    if (::clock_gettime(clock, &ts) != 0) return -1;
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

std::map<int, double> threadCpu() {
    std::map<int, double> cpu;
    DIR* dir = ::opendir("/proc/self/task");
    if (!dir) return cpu;
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const int tid = std::atoi(entry->d_name);
        const double seconds = threadCpuSeconds(tid);
        if (seconds >= 0) cpu[tid] = seconds;
    }
    ::closedir(dir);
    return cpu;
}

// The largest CPU time any thread spent between the two samples (threads that are new in the
// second count from zero), and the total of the given threads.
double busiestThread(const std::map<int, double>& before, const std::map<int, double>& after,
                     const std::set<int>& skip) {
    double busiest = 0;
    for (const auto& [tid, cpu] : after) {
        if (skip.count(tid)) continue;
        auto it = before.find(tid);
        busiest = std::max(busiest, cpu - (it == before.end() ? 0.0 : it->second));
    }
    return busiest;
}

double totalOf(const std::map<int, double>& before, const std::map<int, double>& after, const std::set<int>& only) {
    double total = 0;
    for (const auto& [tid, cpu] : after) {
        if (!only.count(tid)) continue;
        auto it = before.find(tid);
        total += cpu - (it == before.end() ? 0.0 : it->second);
    }
    return total;
}

// ---- tiles ----------------------------------------------------------------------------------

struct Tiles {
    std::vector<std::string> quadKeys;
    std::vector<std::string> jpegs;
    std::map<std::string, size_t> indexOfPath;
};

// Smooth value noise on a lattice of the given cell size, bilinear between the lattice points.
class ValueNoise {
public:
    ValueNoise(unsigned seed, int cell) : m_cell(cell), m_side(kTileSize / cell + 2) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> unit(0.f, 1.f);
        m_lattice.resize(size_t(m_side) * m_side);
        for (float& v : m_lattice) v = unit(random);
    }
    float at(int x, int y) const {
        const float fx = float(x) / m_cell, fy = float(y) / m_cell;
        const int x0 = int(fx), y0 = int(fy);
        const float tx = fx - x0, ty = fy - y0;
        auto l = [&](int i, int j) { return m_lattice[size_t(j) * m_side + i]; };
        const float top = l(x0, y0) * (1 - tx) + l(x0 + 1, y0) * tx;
        const float bottom = l(x0, y0 + 1) * (1 - tx) + l(x0 + 1, y0 + 1) * tx;
        return top * (1 - ty) + bottom * ty;
    }

private:
    int m_cell, m_side;
    std::vector<float> m_lattice;
};

// Something like aerial imagery: fields and woods of several scales, a few straight tracks and
// sensor grain; no two tiles alike.
std::vector<unsigned char> aerialPixels(unsigned seed) {
    std::vector<unsigned char> rgb(size_t(kTileSize) * kTileSize * 3);
    const ValueNoise coarse(seed * 4 + 1, 64), middle(seed * 4 + 2, 16), fine(seed * 4 + 3, 4);
    std::mt19937 random(seed);
    std::normal_distribution<float> grain(0.f, 9.f);
    const float roadAngle = float(seed % 180) * 3.14159f / 180.f;
    const float ca = std::cos(roadAngle), sa = std::sin(roadAngle);
    for (int y = 0; y < kTileSize; ++y)
        for (int x = 0; x < kTileSize; ++x) {
            const float land = 0.55f * coarse.at(x, y) + 0.3f * middle.at(x, y) + 0.15f * fine.at(x, y);
            float r = 60 + 110 * land, g = 80 + 90 * land, b = 40 + 60 * land;
            if (land < 0.42f) g += 25;  // woods
            const float d = std::fabs((x - 128) * sa - (y - 128) * ca);
            if (d < 2.5f) r = g = b = 170;  // a track across the tile
            unsigned char* p = &rgb[(size_t(y) * kTileSize + x) * 3];
            const float n = grain(random);
            p[0] = static_cast<unsigned char>(std::clamp(r + n, 0.f, 255.f));
            p[1] = static_cast<unsigned char>(std::clamp(g + n, 0.f, 255.f));
            p[2] = static_cast<unsigned char>(std::clamp(b + n, 0.f, 255.f));
        }
    return rgb;
}

std::string compress(tjhandle tj, const std::vector<unsigned char>& rgb, int quality) {
    unsigned char* out = nullptr;
    unsigned long size = 0;
    std::string jpeg;
    if (tjCompress2(tj, rgb.data(), kTileSize, 0, kTileSize, TJPF_RGB, &out, &size, TJSAMP_420, quality, 0) == 0)
        jpeg.assign(reinterpret_cast<char*>(out), size);
    tjFree(out);
    return jpeg;
}

// Each tile at the given quality, nudged until it lands between 15 and 40 KB.
Tiles makeTiles(int quality) {
    Tiles tiles;
    tjhandle tj = tjInitCompress();
    const int count = 1 << (2 * kLevel);
    for (int i = 0; i < count; ++i) {
        std::string key;
        for (int shift = 2 * (kLevel - 1); shift >= 0; shift -= 2) key += char('0' + ((i >> shift) & 3));
        const std::vector<unsigned char> rgb = aerialPixels(unsigned(i) + 1);
        int q = quality;
        std::string jpeg = compress(tj, rgb, q);
        while (jpeg.size() > 40 * 1024 && q > 20) jpeg = compress(tj, rgb, q -= 5);
        while (jpeg.size() < 15 * 1024 && q < 98) jpeg = compress(tj, rgb, q += 3);
        tiles.indexOfPath["/t/" + key] = tiles.quadKeys.size();
        tiles.quadKeys.push_back(key);
        tiles.jpegs.push_back(std::move(jpeg));
    }
    tjDestroy(tj);
    return tiles;
}

// ---- phases ---------------------------------------------------------------------------------

struct Phase {
    std::string name;
    double seconds = 0;
    size_t done = 0;  // tiles that arrived (or decoded, or were stored)
    long peakKb = -1;
    // Until the last tile was in (the pipeline's start-up and the TLS handshakes included).
    // CPU seconds of the busiest thread of the client side (pipeline workers, or the thread
    // that runs a reference), and of all the server's threads together.
    double busiestCpu = 0;
    // Closing connections and joining threads after the last tile, not in seconds.
    double teardown = 0;
    double serverCpu = 0;
    // Connections the pipelines opened (each a TLS handshake); -1 for a reference.
    long handshakes = -1;
    std::string note;
    double perSecond() const { return seconds > 0 ? double(done) / seconds : 0; }
};

class Provider : public KvGeoUrlProvider {
public:
    explicit Provider(std::string base) : m_base(std::move(base)) {}
    std::string tileUrl(const KvGeoTileKey& key) override { return m_base + "/t/" + std::string(key.quadKey); }

private:
    std::string m_base;
};

// The same server library and authority as the tests' server, set up as a production tile
// server would be.
class TunedServer {
public:
    explicit TunedServer(const Tiles& tiles) {
        m_identity = testsupport::testAuthority().issue("127.0.0.1", {"localhost"}, {"127.0.0.1"});
        if (!m_identity) return;
        m_server = std::make_unique<httplib::SSLServer>(m_identity->certificate.get(), m_identity->key.get());
        if (!m_server->is_valid()) return;
        m_server->set_tcp_nodelay(true);
        m_server->set_keep_alive_max_count(100000);
        // A kept-alive connection holds a server thread: the pipelines' shared connections and a
        // reference's fresh ones must all find one.
        m_server->new_task_queue = [] { return new httplib::ThreadPool(160); };
        m_server->Get("/t/.*", [&tiles](const httplib::Request& req, httplib::Response& res) {
            auto it = tiles.indexOfPath.find(req.path);
            if (it == tiles.indexOfPath.end()) {
                res.status = 404;
                return;
            }
            res.set_content(tiles.jpegs[it->second], "image/jpeg");
        });
        const int port = m_server->bind_to_any_port("127.0.0.1");
        if (port <= 0) return;
        m_thread = std::thread([this] { m_server->listen_after_bind(); });
        while (!m_server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        m_port = port;
        m_backlogWidened = bench::widenListenBacklog(port);
    }
    ~TunedServer() {
        if (m_server) m_server->stop();
        if (m_thread.joinable()) m_thread.join();
    }
    int port() const { return m_port; }
    bool backlogWidened() const { return m_backlogWidened; }

private:
    bool m_backlogWidened = false;
    std::unique_ptr<tlsid::Identity> m_identity;
    std::unique_ptr<httplib::SSLServer> m_server;
    std::thread m_thread;
    int m_port = 0;
};

// Threads of the in-process server (and of this program before the phases): not the client.
std::set<int> g_serverThreads;
// The CPU clocks of every thread where a phase's timed part ended.
std::map<int, double> g_lastSample;
bool g_sampled = false;
// The main thread only waits while a pipeline runs; for the references it is the client.
bool g_mainIsClient = true;

// Ends a phase's timed part: its seconds, and the threads' CPU clocks at that moment (a
// pipeline's workers are gone once it is destroyed, and freeing what a phase kept is not its
// work).
void endTiming(Phase& phase, Clock::time_point started, bool mainIsClient) {
    phase.seconds = secondsSince(started);
    g_lastSample = threadCpu();
    g_sampled = true;
    g_mainIsClient = mainIsClient;
}

template <class Fn>
Phase measure(const std::string& name, Fn&& body) {
    Phase phase;
    phase.name = name;
    // Memory freed by the phase before is given back, so each phase's peak is its own.
    ::malloc_trim(0);
    const bool perPhase = resetPeak();
    g_sampled = false;
    g_mainIsClient = true;
    const std::map<int, double> before = threadCpu();
    const auto start = Clock::now();
    phase.done = body(phase);
    const double whole = secondsSince(start);
    if (phase.seconds <= 0) phase.seconds = whole;
    phase.teardown = whole - phase.seconds;
    const std::map<int, double> after = g_sampled ? g_lastSample : threadCpu();
    phase.peakKb = perPhase ? statusKb("VmHWM:") : maxRssKb();
    std::set<int> serverOnly = g_serverThreads;
    serverOnly.erase(int(::gettid()));
    std::set<int> mainAndServer = g_serverThreads;
    mainAndServer.insert(int(::gettid()));
    phase.busiestCpu = busiestThread(before, after, g_mainIsClient ? serverOnly : mainAndServer);
    phase.serverCpu = totalOf(before, after, serverOnly);
    return phase;
}

// The blocking downloader over a new pipeline, as a map-image capture runs it.
size_t runPipeline(const std::vector<KvGeoTileKey>& keys, KvGeoUrlProvider& provider, Phase& phase) {
    const uint64_t connections = KvGeoHTTPTransferPool::connectionsOpened();
    const auto started = Clock::now();
    std::unique_ptr<KvGeoTileDownloadManager> manager(createTileDownloadManager());
    KvGeoBlockingDownloader downloader(manager.get(), nullptr);
    const auto tiles = downloader.download(keys, &provider);
    endTiming(phase, started, false);
    phase.handshakes = long(KvGeoHTTPTransferPool::connectionsOpened() - connections);
    size_t good = 0;
    for (const auto& [key, image] : tiles)
        if (image.width() == kTileSize) ++good;
    if (downloader.failed()) phase.note = "a tile failed";
    if (downloader.timedOut()) phase.note = "timed out";
    return good;
}

// The same URLs through libcurl's multi interface alone, 40 at a time, verified TLS, no
// decoding; cap 0 is no receive limit.
size_t runCurlMulti(const Tiles& tiles, const std::string& base, Phase& phase) {
    std::vector<std::string> urls;
    for (const std::string& key : tiles.quadKeys) urls.push_back(base + "/t/" + key);
    const auto started = Clock::now();
    const size_t good = bench::fetchWithCurlMulti(
        urls, kParallel, 0,
        [&tiles](size_t index, long status, const std::string& body) {
            return status == 200 && body == tiles.jpegs[index];
        },
        [&] { endTiming(phase, started, true); });
    if (good != tiles.quadKeys.size()) phase.note = "bodies differ";
    return good;
}

// The pipeline's work with libjpeg-turbo alone, on this one thread: each tile's header read,
// a buffer of its own made for it with plain new[] and the tile decoded into it in 32-bit BGRA;
// the buffers are kept until the phase is over, as the pipeline keeps its images. With
// hostArrays the buffers are the host's pixel arrays instead, made as the decoder makes them:
// memory populated ahead (or an array released earlier), pixels not cleared.
size_t runTurboDecodeKept(const Tiles& tiles, Phase& phase, bool hostArrays) {
    const auto started = Clock::now();
    tjhandle tj = tjInitDecompress();
    std::vector<unsigned char*> plain;
    std::vector<KvGiPixelBGRA32*> host;
    plain.reserve(tiles.jpegs.size());
    host.reserve(tiles.jpegs.size());
    size_t good = 0;
    for (const std::string& jpeg : tiles.jpegs) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(jpeg.data());
        int w = 0, h = 0, subsampling = 0, colorspace = 0;
        if (tjDecompressHeader3(tj, bytes, jpeg.size(), &w, &h, &subsampling, &colorspace) != 0) continue;
        const size_t count = size_t(w) * size_t(h);
        unsigned char* pixels;
        if (hostArrays) {
            host.push_back(KvGiPixelBGRA32::allocateUninitialised(count));
            if (!host.back()) continue;
            pixels = &host.back()->b;
        } else {
            plain.push_back(new unsigned char[count * 4]);
            pixels = plain.back();
        }
        if (tjDecompress2(tj, bytes, jpeg.size(), pixels, w, 0, h, TJPF_BGRA, 0) == 0) ++good;
    }
    endTiming(phase, started, true);
    for (unsigned char* pixels : plain) delete[] pixels;
    for (KvGiPixelBGRA32* pixels : host) delete[] pixels;
    tjDestroy(tj);
    return good;
}

// The ceiling: every tile decoded into the same buffer, which stays mapped and warm.
size_t runTurboDecodeReused(const Tiles& tiles, Phase&) {
    tjhandle tj = tjInitDecompress();
    std::vector<unsigned char> pixels(size_t(kTileSize) * kTileSize * 4);
    size_t good = 0;
    for (const std::string& jpeg : tiles.jpegs) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(jpeg.data());
        if (tjDecompress2(tj, bytes, jpeg.size(), pixels.data(), kTileSize, 0, kTileSize, TJPF_BGRA, 0) == 0) ++good;
    }
    tjDestroy(tj);
    return good;
}

// The pipeline's own decode step on this one thread: the bytes in one reused stream, as a
// transfer's are, decoded with the provider's budget into a shared image that is kept until the
// phase is over, as the clients keep theirs.
size_t runHostDecode(const Tiles& tiles, Phase& phase) {
    const auto started = Clock::now();
    KvGeoMemoryStream stream(24576);
    std::vector<KvGeoImageWrapper> kept;
    kept.reserve(tiles.jpegs.size());
    size_t good = 0;
    for (const std::string& jpeg : tiles.jpegs) {
        stream.reset();
        stream.appendData(jpeg.data(), static_cast<unsigned>(jpeg.size()));
        KvGiImageBGRA32 image;
        if (decodeTileImage(&stream, image, 2 * kTileSize)) {
            kept.emplace_back(std::move(image));
            ++good;
        }
    }
    endTiming(phase, started, true);
    return good;
}

// The pipeline's disk store step alone, into a cache folder of its own.
size_t runDiskStore(const Tiles& tiles, Phase& phase) {
    KvGeoTileDiskCache cache;
    if (!cache.isEnabled()) {
        phase.note = "no cache folder";
        return 0;
    }
    // Deleting the folder afterwards is not part of the step.
    const auto started = Clock::now();
    KvGeoMemoryStream stream(24576);
    size_t good = 0;
    for (size_t i = 0; i < tiles.quadKeys.size(); ++i) {
        stream.reset();
        stream.appendData(tiles.jpegs[i].data(), static_cast<unsigned>(tiles.jpegs[i].size()));
        if (cache.store(KvGeoTileKey(kAerial, KvGeoQuadKey(tiles.quadKeys[i])), stream)) ++good;
    }
    endTiming(phase, started, true);
    return good;
}

// Several runs of one phase and their medians.
struct Summary {
    std::vector<Phase> runs;
    template <class Field>
    double median(Field field) const {
        std::vector<double> values;
        for (const Phase& p : runs) values.push_back(field(p));
        if (values.empty()) return 0;
        std::sort(values.begin(), values.end());
        const size_t n = values.size();
        return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    }
    double rate() const { return median([](const Phase& p) { return p.perSecond(); }); }
    double minRate() const {
        double v = runs.empty() ? 0 : runs.front().perSecond();
        for (const Phase& p : runs) v = std::min(v, p.perSecond());
        return v;
    }
    double maxRate() const {
        double v = 0;
        for (const Phase& p : runs) v = std::max(v, p.perSecond());
        return v;
    }
    std::string notes() const {
        std::set<std::string> seen;
        std::string all;
        for (const Phase& p : runs)
            if (!p.note.empty() && seen.insert(p.note).second) all += (all.empty() ? "" : "; ") + p.note;
        return all;
    }
};


}  // namespace

int main(int argc, char** argv) {
    bool json = false;
    int quality = 88;
    int runs = 5;
    std::string serverKind = "tuned";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--json") {
            json = true;
        } else if (a == "--server" && i + 1 < argc && (std::string(argv[i + 1]) == "tuned" || std::string(argv[i + 1]) == "test")) {
            serverKind = argv[++i];
        } else if (a == "--quality" && i + 1 < argc) {
            quality = std::clamp(std::atoi(argv[++i]), 10, 100);
        } else if (a == "--runs" && i + 1 < argc) {
            runs = std::clamp(std::atoi(argv[++i]), 1, 99);
        } else {
            std::fprintf(stderr, "usage: tile_pipeline [--json] [--runs N] [--quality Q] [--server tuned|test]\n");
            return 2;
        }
    }
    // The per-thread clocks are read by thread id; make sure the encoding is the one this
    // system's C library uses for its own threads.
    {
        clockid_t own = 0;
        if (pthread_getcpuclockid(pthread_self(), &own) != 0 ||
            own != static_cast<clockid_t>((~static_cast<unsigned>(::gettid()) << 3) | 6u))
            std::fprintf(stderr, "tile_pipeline: per-thread CPU clocks are not where expected; CPU figures are off\n");
    }
    if (curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK) {
        std::fprintf(stderr, "tile_pipeline: libcurl does not start\n");
        return 1;
    }
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) ::unsetenv(name);
    // The pipeline trusts the server's test authority, and only it.
    platform::registrySetString(platform::RegistryHive::kMachine, kvHostProductRegistryKey(),
                                L"CertificateAuthorityBundle", fromUtf8(testsupport::testAuthorityPemPath()));

    const auto madeAt = Clock::now();
    const Tiles tiles = makeTiles(quality);
    const double makeSeconds = secondsSince(madeAt);
    size_t minBytes = SIZE_MAX, maxBytes = 0, totalBytes = 0;
    for (const std::string& j : tiles.jpegs) {
        minBytes = std::min(minBytes, j.size());
        maxBytes = std::max(maxBytes, j.size());
        totalBytes += j.size();
    }

    std::unique_ptr<testsupport::HttpsTestServer> testServer;
    std::unique_ptr<TunedServer> tunedServer;
    int port = 0;
    if (serverKind == "test") {
        testsupport::ServerOptions options;
        options.threads = 160;
        testServer = std::make_unique<testsupport::HttpsTestServer>(options);
        testServer->setHandler([&tiles](const testsupport::SeenRequest& r) {
            auto it = tiles.indexOfPath.find(r.path);
            if (it == tiles.indexOfPath.end()) return testsupport::Answer(404, "no such tile", "text/plain");
            return testsupport::Answer(200, tiles.jpegs[it->second], "image/jpeg");
        });
        port = testServer->port();
    } else {
        tunedServer = std::make_unique<TunedServer>(tiles);
        port = tunedServer->port();
        if (port > 0 && !tunedServer->backlogWidened())
            std::fprintf(stderr, "tile_pipeline: the server's listen queue stays short\n");
    }
    if (port <= 0) {
        std::fprintf(stderr, "tile_pipeline: the loopback server does not start\n");
        return 1;
    }
    const std::string base = "https://127.0.0.1:" + std::to_string(port);
    Provider provider(base);
    for (const auto& [tid, cpu] : threadCpu()) g_serverThreads.insert(tid);
    std::vector<KvGeoTileKey> keys;
    for (const std::string& k : tiles.quadKeys) keys.emplace_back(kAerial, KvGeoQuadKey(k));

    enum Row {
        kCold,
        kLater,
        kWarm,
        kRefA,
        kRefB,
        kRefBHost,
        kRefBCeiling,
        kDecodeStep,
        kDiskStore,
        kRows
    };
    const char* const names[kRows] = {
        "cold: pipeline (network, decode, disk store)",
        "later pipeline, connections reused",
        "warm: pipeline, tiles in the disk cache",
        "ref A: curl multi, 40 at once, no decode",
        "ref B: libjpeg-turbo, a kept buffer per tile",
        "ref B in host pixel arrays, pre-faulted",
        "ref B ceiling: one reused buffer",
        "pipeline's decode step alone, one thread",
        "pipeline's disk store alone, one thread",
    };
    std::vector<Summary> rows(kRows);
    // Rounds of every phase rather than one phase many times: a change in the machine's load
    // then touches every row alike.
    for (int run = 0; run < runs; ++run) {
        destroyTileDiskCache();
        KvGeoHTTPTransferPool::closeIdleConnections();
        rows[kCold].runs.push_back(measure(names[kCold], [&](Phase& p) { return runPipeline(keys, provider, p); }));
        destroyTileDiskCache();
        rows[kLater].runs.push_back(measure(names[kLater], [&](Phase& p) { return runPipeline(keys, provider, p); }));
        rows[kWarm].runs.push_back(measure(names[kWarm], [&](Phase& p) { return runPipeline(keys, provider, p); }));
        rows[kRefA].runs.push_back(measure(names[kRefA], [&](Phase& p) { return runCurlMulti(tiles, base, p); }));
        rows[kRefB].runs.push_back(
            measure(names[kRefB], [&](Phase& p) { return runTurboDecodeKept(tiles, p, false); }));
        rows[kRefBHost].runs.push_back(
            measure(names[kRefBHost], [&](Phase& p) { return runTurboDecodeKept(tiles, p, true); }));
        rows[kRefBCeiling].runs.push_back(
            measure(names[kRefBCeiling], [&](Phase& p) { return runTurboDecodeReused(tiles, p); }));
        rows[kDecodeStep].runs.push_back(measure(names[kDecodeStep], [&](Phase& p) { return runHostDecode(tiles, p); }));
        rows[kDiskStore].runs.push_back(measure(names[kDiskStore], [&](Phase& p) { return runDiskStore(tiles, p); }));
    }
    destroyTileDiskCache();

    const double cold = rows[kCold].rate(), warm = rows[kWarm].rate(), later = rows[kLater].rate();
    const double refA = rows[kRefA].rate(), refB = rows[kRefB].rate();
    const double decodeStep = rows[kDecodeStep].rate(), ceiling = rows[kRefBCeiling].rate();
    const double refBHost = rows[kRefBHost].rate();
    struct Ratio {
        const char* name;
        const char* key;
        double value;
        double target;  // 0: none
    };
    const Ratio ratios[] = {
        {"cold / A (the network alone)", "coldOverA", refA > 0 ? cold / refA : 0, 0.85},
        {"later pipeline / A (connections reused)", "laterOverA", refA > 0 ? later / refA : 0, 0},
        {"decode step / B in host arrays", "decodeStepOverBHostArrays", refBHost > 0 ? decodeStep / refBHost : 0, 0.9},
        {"decode step / B ceiling", "decodeStepOverCeiling", ceiling > 0 ? decodeStep / ceiling : 0, 0.9},
        {"decode step / B", "decodeStepOverB", refB > 0 ? decodeStep / refB : 0, 0},
        {"warm / B", "warmOverB", refB > 0 ? warm / refB : 0, 0},
        {"B / B ceiling", "bOverCeiling", ceiling > 0 ? refB / ceiling : 0, 0},
    };
    // Each phase reset the kernel's mark; the process peak is the largest of theirs.
    long processPeakKb = maxRssKb();
    for (const Summary& row : rows)
        for (const Phase& p : row.runs) processPeakKb = std::max(processPeakKb, p.peakKb);

    if (json) {
        std::ostringstream out;
        out << "{\"server\":" << jsonText(serverKind) << ",\"runs\":" << runs << ",\"tiles\":" << tiles.jpegs.size()
            << ",\"tileSize\":" << kTileSize << ",\"jpegBytes\":{\"min\":" << minBytes
            << ",\"mean\":" << totalBytes / tiles.jpegs.size() << ",\"max\":" << maxBytes << "},\"phases\":[";
        for (size_t i = 0; i < rows.size(); ++i) {
            const Summary& r = rows[i];
            out << (i ? "," : "") << "{\"name\":" << jsonText(names[i])
                << ",\"tiles\":" << r.median([](const Phase& p) { return double(p.done); })
                << ",\"seconds\":" << r.median([](const Phase& p) { return p.seconds; })
                << ",\"teardownSeconds\":" << r.median([](const Phase& p) { return p.teardown; })
                << ",\"tilesPerSecond\":" << r.rate() << ",\"tilesPerSecondRuns\":[";
            for (size_t k = 0; k < r.runs.size(); ++k) out << (k ? "," : "") << r.runs[k].perSecond();
            out << "],\"peakRssKb\":" << r.median([](const Phase& p) { return double(p.peakKb); })
                << ",\"busiestClientThreadCpuSeconds\":" << r.median([](const Phase& p) { return p.busiestCpu; })
                << ",\"serverCpuSeconds\":" << r.median([](const Phase& p) { return p.serverCpu; })
                << ",\"handshakes\":" << r.median([](const Phase& p) { return double(p.handshakes); })
                << ",\"note\":" << jsonText(r.notes()) << "}";
        }
        out << "],\"ratios\":{";
        for (size_t i = 0; i < std::size(ratios); ++i) {
            out << (i ? "," : "") << jsonText(ratios[i].key) << ":{\"value\":" << ratios[i].value;
            if (ratios[i].target > 0) out << ",\"target\":" << ratios[i].target;
            out << "}";
        }
        out << "},\"maxRssKb\":" << processPeakKb << "}\n";
        std::fputs(out.str().c_str(), stdout);
        return 0;
    }

    std::printf("%zu tiles of %d px, JPEG %zu..%zu bytes (mean %zu), made in %.1f s; server: %s; "
                "medians of %d runs\n\n",
                tiles.jpegs.size(), kTileSize, minBytes, maxBytes, totalBytes / tiles.jpegs.size(), makeSeconds,
                serverKind.c_str(), runs);
    std::printf("%-46s %6s %8s %9s %15s %8s %9s %8s %8s %10s\n", "phase", "tiles", "seconds", "tiles/s",
                "runs min..max", "peak MB", "busiest %", "server %", "teardown", "handshakes");
    for (size_t i = 0; i < rows.size(); ++i) {
        const Summary& r = rows[i];
        const double seconds = r.median([](const Phase& p) { return p.seconds; });
        char spread[32];
        std::snprintf(spread, sizeof spread, "%.0f..%.0f", r.minRate(), r.maxRate());
        std::string handshakes = "-";
        if (!r.runs.empty() && r.runs.front().handshakes >= 0) {
            long least = r.runs.front().handshakes, most = least;
            for (const Phase& p : r.runs) {
                least = std::min(least, p.handshakes);
                most = std::max(most, p.handshakes);
            }
            handshakes = std::to_string(least) + ".." + std::to_string(most);
        }
        std::printf("%-46s %6.0f %8.3f %9.1f %15s %8.1f %9.0f %8.0f %8.3f %10s %s\n", names[i],
                    r.median([](const Phase& p) { return double(p.done); }), seconds, r.rate(), spread,
                    r.median([](const Phase& p) { return double(p.peakKb); }) / 1024.0,
                    r.median([](const Phase& p) { return p.seconds > 0 ? 100 * p.busiestCpu / p.seconds : 0; }),
                    r.median([](const Phase& p) { return p.seconds > 0 ? 100 * p.serverCpu / p.seconds : 0; }),
                    r.median([](const Phase& p) { return p.teardown; }), handshakes.c_str(), r.notes().c_str());
    }
    std::printf("\nbusiest %%: CPU time of the busiest client thread (the pipeline's download worker or one\n"
                "of its decoders, or the thread running a reference) over the phase's wall time; server %%:\n"
                "all server threads; seconds end with the last tile; teardown (joining workers, freeing\n"
                "the images) is apart. handshakes: connections the pipeline opened, least..most of the\n"
                "runs (the cold pipeline opens them afresh, as reference A does; the later one reuses them).\n\n");
    for (const Ratio& r : ratios) {
        if (r.target > 0)
            std::printf("%-40s %8.3f   target >= %.2f  %s\n", r.name, r.value, r.target,
                        r.value >= r.target ? "met" : "NOT MET");
        else
            std::printf("%-40s %8.3f\n", r.name, r.value);
    }
    long laterHandshakes = 0;
    for (const Phase& p : rows[kLater].runs) laterHandshakes = std::max(laterHandshakes, p.handshakes);
    std::printf("%-40s %8ld   expected 0  %s\n", "handshakes of a later pipeline (most)", laterHandshakes,
                laterHandshakes == 0 ? "met" : "NOT MET");
    std::printf("process peak RSS (getrusage)            %8.1f MB\n", double(processPeakKb) / 1024.0);
    return 0;
}
