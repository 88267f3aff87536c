// tile_pipeline: how fast the tile pipeline fetches, decodes and caches 1,024 distinct 256-pixel
// JPEG tiles from a loopback HTTPS server, next to what the network alone (libcurl's multi
// interface, 40 transfers at once, same TLS) and the decoder alone (libjpeg-turbo, one thread)
// can do, with the peak memory of each phase. One run, one table (or --json).
//
//   tile_pipeline [--json] [--quality Q] [--server tuned|test]
//
// The server is the tests' loopback HTTPS server library (cpp-httplib under the tests' own
// authority). "tuned" (the default) sets it up as a production server would be: TCP_NODELAY,
// long keep-alive, a long listen queue. "test" is the tests' HttpsTestServer as it is, whose
// defaults (Nagle's algorithm on, five requests per connection, a listen queue of 5) make it
// measure the server rather than the client.

#include <dirent.h>
#include <dlfcn.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <turbojpeg.h>
#include <unistd.h>

// The transfer pool's receive cap is lifted for one phase by answering its own option call
// (below); the library's type-checking macro would stand in the way of that definition.
#define CURL_DISABLE_TYPECHECK 1
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdarg>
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

#include "draxel/host_app.h"
#include "draxel/image_services.h"
#include "platform/registry.h"
#include "support/https_server.h"
#include "tiles/blocking_downloader.h"
#include "tiles/curl_options.h"
#include "tiles/tile_disk_cache.h"
#include "tiles/tile_download_manager.h"
#include "tiles/tile_fetcher.h"
#include "util/utf8.h"

// ---------------------------------------------------------------------------------------------
// Every easy-handle option of the process passes through here on its way to libcurl. While
// g_liftReceiveCap is set, a receive speed limit becomes "no limit": the one way to run the
// unchanged pipeline without the transfer pool's per-transfer cap of 262144 B/s.

namespace {
std::atomic<bool> g_liftReceiveCap{false};
std::atomic<int> g_capsLifted{0};
using SetoptFn = CURLcode (*)(CURL*, CURLoption, ...);
}  // namespace

extern "C" CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
    static const SetoptFn real = reinterpret_cast<SetoptFn>(dlsym(RTLD_NEXT, "curl_easy_setopt"));
    if (!real) return CURLE_FAILED_INIT;
    // Every option value is a long, a curl_off_t, a data pointer or a function pointer: one
    // 64-bit argument, passed alike.
    va_list args;
    va_start(args, option);
    void* value = va_arg(args, void*);
    va_end(args);
    if (option == CURLOPT_MAX_RECV_SPEED_LARGE && g_liftReceiveCap.load()) {
        ++g_capsLifted;
        return real(handle, option, static_cast<curl_off_t>(0));
    }
    return real(handle, option, value);
}

namespace {

constexpr int kLevel = 5;  // 4^5 = 1,024 tiles
constexpr int kTileSize = 256;
constexpr size_t kParallel = 40;
constexpr long kPipelineCap = 262144;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// ---- memory ---------------------------------------------------------------------------------

long maxRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

long statusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, n, field) == 0) return std::atol(line.c_str() + n);
    return -1;
}

// Resets the kernel's peak-RSS mark so that each phase reports its own peak; false when the
// kernel does not allow it (then only the process peak is known).
bool resetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

// CPU seconds (user + system) of each thread of the process, by thread id.
std::map<int, double> threadCpu() {
    std::map<int, double> cpu;
    static const double tick = double(::sysconf(_SC_CLK_TCK));
    DIR* dir = ::opendir("/proc/self/task");
    if (!dir) return cpu;
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream stat(std::string("/proc/self/task/") + entry->d_name + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // Fields after the command name, which is in parentheses and may hold spaces.
        const size_t close = text.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        unsigned long long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14) utime = std::stoull(field);
            if (i == 15) stime = std::stoull(field);
        }
        cpu[std::atoi(entry->d_name)] = double(utime + stime) / tick;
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

// The server library listens with a backlog of 5: forty clients connecting at once overflow it
// and wait for the kernel's SYN retransmission (a second), which times the server's accept
// queue, not the client. A production server listens with a long queue; give this one the same
// by listening again on its socket (found among the process's descriptors by its port).
bool widenListenBacklog(int port) {
    bool widened = false;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return false;
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const int fd = std::atoi(entry->d_name);
        int listening = 0;
        socklen_t length = sizeof listening;
        if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) != 0 || !listening) continue;
        sockaddr_in address{};
        socklen_t addressLength = sizeof address;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &addressLength) != 0 ||
            address.sin_family != AF_INET || ntohs(address.sin_port) != port)
            continue;
        widened = ::listen(fd, 1024) == 0;
    }
    ::closedir(dir);
    return widened;
}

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
        m_server->new_task_queue = [] { return new httplib::ThreadPool(64); };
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
        m_backlogWidened = widenListenBacklog(port);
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
// The pipeline samples its threads before it is destroyed (its workers are gone afterwards).
std::map<int, double> g_lastSample;
bool g_sampled = false;

void sampleThreads() {
    g_lastSample = threadCpu();
    g_sampled = true;
}

template <class Fn>
Phase measure(const std::string& name, Fn&& body) {
    Phase phase;
    phase.name = name;
    // Memory freed by the phase before is given back, so each phase's peak is its own.
    ::malloc_trim(0);
    const bool perPhase = resetPeak();
    g_sampled = false;
    const std::map<int, double> before = threadCpu();
    const auto start = Clock::now();
    phase.done = body(phase);
    const double whole = secondsSince(start);
    if (phase.seconds <= 0) phase.seconds = whole;
    phase.teardown = whole - phase.seconds;
    const std::map<int, double> after = g_sampled ? g_lastSample : threadCpu();
    phase.peakKb = perPhase ? statusKb("VmHWM:") : maxRssKb();
    std::set<int> mainAndServer = g_serverThreads;
    // The main thread only waits while the pipeline runs; for the references it is the client.
    if (g_sampled) mainAndServer.insert(int(::gettid()));
    std::set<int> serverOnly = g_serverThreads;
    serverOnly.erase(int(::gettid()));
    phase.busiestCpu = busiestThread(before, after, g_sampled ? mainAndServer : serverOnly);
    phase.serverCpu = totalOf(before, after, serverOnly);
    return phase;
}

// The blocking downloader over a new pipeline, as a map-image capture runs it.
size_t runPipeline(const std::vector<KvGeoTileKey>& keys, KvGeoUrlProvider& provider, Phase& phase) {
    const auto started = Clock::now();
    std::unique_ptr<KvGeoTileDownloadManager> manager(createTileDownloadManager());
    KvGeoBlockingDownloader downloader(manager.get(), nullptr);
    const auto tiles = downloader.download(keys, &provider);
    phase.seconds = secondsSince(started);
    sampleThreads();
    size_t good = 0;
    for (const auto& [key, image] : tiles)
        if (image.width() == kTileSize) ++good;
    if (downloader.failed()) phase.note = "a tile failed";
    if (downloader.timedOut()) phase.note = "timed out";
    return good;
}

struct CurlTransfer {
    CURL* easy = nullptr;
    std::string body;
    size_t index = 0;
};

size_t collect(char* data, size_t size, size_t count, void* user) {
    static_cast<CurlTransfer*>(user)->body.append(data, size * count);
    return size * count;
}

// The same URLs through libcurl's multi interface alone, 40 at a time, verified TLS, no
// decoding; cap 0 is no receive limit.
size_t runCurlMulti(const Tiles& tiles, const std::string& base, long cap, Phase& phase) {
    const auto started = Clock::now();
    CURLM* multi = curl_multi_init();
    curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, 50L);
    std::vector<std::unique_ptr<CurlTransfer>> idle;
    std::map<CURL*, std::unique_ptr<CurlTransfer>> active;
    size_t next = 0, good = 0;
    auto start = [&](size_t index) {
        std::unique_ptr<CurlTransfer> t;
        if (!idle.empty()) {
            t = std::move(idle.back());
            idle.pop_back();
        } else {
            t = std::make_unique<CurlTransfer>();
            t->easy = curl_easy_init();
            // The pipeline's own TLS and protocol settings, so that only the pipeline differs.
            applyTransferSafety(t->easy);
            applyDirect(t->easy);
            curl_easy_setopt(t->easy, CURLOPT_WRITEFUNCTION, &collect);
            curl_easy_setopt(t->easy, CURLOPT_MAX_RECV_SPEED_LARGE, static_cast<curl_off_t>(cap));
        }
        t->body.clear();
        t->index = index;
        const std::string url = base + "/t/" + tiles.quadKeys[index];
        curl_easy_setopt(t->easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(t->easy, CURLOPT_WRITEDATA, t.get());
        curl_multi_add_handle(multi, t->easy);
        active[t->easy] = std::move(t);
    };
    while (next < tiles.quadKeys.size() && active.size() < kParallel) start(next++);
    int stillRunning = 0;
    while (!active.empty()) {
        curl_multi_perform(multi, &stillRunning);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            auto it = active.find(message->easy_handle);
            if (it == active.end()) continue;
            long status = 0;
            curl_easy_getinfo(message->easy_handle, CURLINFO_RESPONSE_CODE, &status);
            if (message->data.result == CURLE_OK && status == 200 &&
                it->second->body == tiles.jpegs[it->second->index])
                ++good;
            curl_multi_remove_handle(multi, message->easy_handle);
            idle.push_back(std::move(it->second));
            active.erase(it);
            if (next < tiles.quadKeys.size()) start(next++);
        }
        if (!active.empty()) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    phase.seconds = secondsSince(started);
    for (auto& t : idle) curl_easy_cleanup(t->easy);
    curl_multi_cleanup(multi);
    if (good != tiles.quadKeys.size()) phase.note = "bodies differ";
    return good;
}

// The same bytes decoded by libjpeg-turbo into 32-bit BGRA on this one thread.
size_t runTurboDecode(const Tiles& tiles, Phase&) {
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

// The pipeline's own decode step (host image services, then conversion to its pixel array).
size_t runHostDecode(const Tiles& tiles, Phase&) {
    size_t good = 0;
    for (const std::string& jpeg : tiles.jpegs) {
        KvGeoMemoryStream stream;
        stream.appendData(jpeg.data(), static_cast<unsigned>(jpeg.size()));
        KvGiImageBGRA32 image;
        if (decodeTileImage(&stream, image)) ++good;
        delete[] image.pixels;
    }
    return good;
}

// The pipeline's disk store step alone, into a cache folder of its own.
size_t runDiskStore(const Tiles& tiles, Phase& phase) {
    KvGeoTileDiskCache cache;
    if (!cache.isEnabled()) {
        phase.note = "no cache folder";
        return 0;
    }
    size_t good = 0;
    for (size_t i = 0; i < tiles.quadKeys.size(); ++i) {
        KvGeoMemoryStream stream;
        stream.appendData(tiles.jpegs[i].data(), static_cast<unsigned>(tiles.jpegs[i].size()));
        if (cache.store(KvGeoTileKey(kAerial, KvGeoQuadKey(tiles.quadKeys[i])), stream)) ++good;
    }
    return good;
}

std::string jsonText(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    bool json = false;
    int quality = 88;
    std::string serverKind = "tuned";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--json") {
            json = true;
        } else if (a == "--server" && i + 1 < argc && (std::string(argv[i + 1]) == "tuned" || std::string(argv[i + 1]) == "test")) {
            serverKind = argv[++i];
        } else if (a == "--quality" && i + 1 < argc) {
            quality = std::clamp(std::atoi(argv[++i]), 10, 100);
        } else {
            std::fprintf(stderr, "usage: tile_pipeline [--json] [--quality Q] [--server tuned|test]\n");
            return 2;
        }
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
        options.threads = 64;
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

    std::vector<Phase> phases;
    destroyTileDiskCache();
    phases.push_back(measure("cold: pipeline (network, decode, disk store)",
                             [&](Phase& p) { return runPipeline(keys, provider, p); }));
    // Again from an empty disk cache, the transfer pool's receive cap lifted.
    destroyTileDiskCache();
    g_liftReceiveCap = true;
    phases.push_back(measure("cold, receive cap lifted", [&](Phase& p) { return runPipeline(keys, provider, p); }));
    g_liftReceiveCap = false;
    if (g_capsLifted.load() == 0) phases.back().note = "cap not found";
    phases.push_back(measure("warm: pipeline, tiles in the disk cache",
                             [&](Phase& p) { return runPipeline(keys, provider, p); }));
    phases.push_back(measure("ref A: curl multi, 40 at once, no decode",
                             [&](Phase& p) { return runCurlMulti(tiles, base, 0, p); }));
    phases.push_back(measure("ref A with the pipeline's 262144 B/s cap",
                             [&](Phase& p) { return runCurlMulti(tiles, base, kPipelineCap, p); }));
    phases.push_back(measure("ref B: libjpeg-turbo decode, one thread",
                             [&](Phase& p) { return runTurboDecode(tiles, p); }));
    phases.push_back(measure("pipeline's decode step alone, one thread",
                             [&](Phase& p) { return runHostDecode(tiles, p); }));
    phases.push_back(measure("pipeline's disk store alone, one thread",
                             [&](Phase& p) { return runDiskStore(tiles, p); }));
    destroyTileDiskCache();

    const double cold = phases[0].perSecond(), coldLifted = phases[1].perSecond(), warm = phases[2].perSecond();
    const double refA = phases[3].perSecond(), refB = phases[5].perSecond();
    const double coldRatio = cold / std::max(refA, refB);
    const double coldLiftedRatio = coldLifted / std::max(refA, refB);
    const double warmRatio = warm / refB;
    // Each phase reset the kernel's mark; the process peak is the largest of theirs.
    long processPeakKb = maxRssKb();
    for (const Phase& p : phases) processPeakKb = std::max(processPeakKb, p.peakKb);

    if (json) {
        std::ostringstream out;
        out << "{\"server\":" << jsonText(serverKind) << ",\"tiles\":" << tiles.jpegs.size() << ",\"tileSize\":" << kTileSize << ",\"jpegBytes\":{\"min\":"
            << minBytes << ",\"mean\":" << totalBytes / tiles.jpegs.size() << ",\"max\":" << maxBytes
            << "},\"phases\":[";
        for (size_t i = 0; i < phases.size(); ++i) {
            const Phase& p = phases[i];
            out << (i ? "," : "") << "{\"name\":" << jsonText(p.name) << ",\"tiles\":" << p.done
                << ",\"seconds\":" << p.seconds << ",\"teardownSeconds\":" << p.teardown << ",\"tilesPerSecond\":" << p.perSecond()
                << ",\"peakRssKb\":" << p.peakKb << ",\"busiestClientThreadCpuSeconds\":" << p.busiestCpu
                << ",\"serverCpuSeconds\":" << p.serverCpu << ",\"note\":" << jsonText(p.note) << "}";
        }
        out << "],\"ratios\":{\"coldOverMaxAB\":" << coldRatio << ",\"coldCapLiftedOverMaxAB\":" << coldLiftedRatio
            << ",\"warmOverB\":" << warmRatio << "},\"maxRssKb\":" << processPeakKb << "}\n";
        std::fputs(out.str().c_str(), stdout);
        return 0;
    }

    std::printf("%zu tiles of %d px, JPEG %zu..%zu bytes (mean %zu), made in %.1f s; server: %s\n\n",
                tiles.jpegs.size(), kTileSize, minBytes, maxBytes, totalBytes / tiles.jpegs.size(), makeSeconds,
                serverKind.c_str());
    std::printf("%-46s %6s %8s %9s %9s %10s %10s %9s\n", "phase", "tiles", "seconds", "tiles/s", "peak MB",
                "busiest %", "server %", "teardown");
    for (const Phase& p : phases)
        std::printf("%-46s %6zu %8.3f %9.1f %9.1f %10.0f %10.0f %9.3f %s\n", p.name.c_str(), p.done, p.seconds,
                    p.perSecond(), double(p.peakKb) / 1024.0, 100 * p.busiestCpu / p.seconds,
                    100 * p.serverCpu / p.seconds, p.teardown, p.note.c_str());
    std::printf("\nbusiest %%: CPU time of the busiest client thread (the pipeline's download worker, or the\n"
                "thread running a reference) over the phase's wall time; server %%: all server threads;\n"
                "seconds end with the last tile; teardown (closing connections, joining workers) is apart.\n");
    std::printf("\ncold / max(A, B)             %6.3f\n", coldRatio);
    std::printf("cold, cap lifted / max(A, B) %6.3f\n", coldLiftedRatio);
    std::printf("warm / B                     %6.3f\n", warmRatio);
    std::printf("process peak RSS (getrusage) %6.1f MB\n", double(processPeakKb) / 1024.0);
    return 0;
}
