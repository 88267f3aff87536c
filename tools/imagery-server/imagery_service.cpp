#include "imagery_service.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <openssl/rand.h>
#include <sys/socket.h>
#include <turbojpeg.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <httplib.h>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "tls_identity.h"

namespace imagery {
namespace {

constexpr int kTile = 256;
constexpr int kEarthLevels = 4;        // pure Earth up to this level; labels below it
// Reaching this count empties the whole cache, so it bounds memory without tracking which tiles
// were used last.
constexpr size_t kMaxCachedTiles = 4096;
// The tile route accepts t0 to t3, so a name added here needs a change to that pattern too, and to
// the loop bound in metadata().
const char* const kSubdomains[] = {"t0", "t1", "t2", "t3"};

// Pixels are packed as three bytes with no padding between rows. A width of zero means that no
// image is loaded.
struct EarthImage {
    std::vector<unsigned char> rgb;
    int width = 0, height = 0;
    bool ok() const { return width > 0; }
};

// A missing, unreadable or oversized file gives an image that isn't ok(), not an error; paintEarth
// then uses a flat colour and the service still starts.
EarthImage loadEarth(const std::string& path) {
    EarthImage img;
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) return img;
    tjhandle tj = tjInitDecompress();
    int w, h, sub, cs;
    // The header is read first because the buffer has to be sized before decoding. The limit on
    // both sides keeps that buffer to at most 16384 * 16384 * 3 = 805306368 bytes.
    if (tj && tjDecompressHeader3(tj, bytes.data(), bytes.size(), &w, &h, &sub, &cs) == 0 && w > 0 && h > 0 &&
        w <= 16384 && h <= 16384) {
        img.rgb.resize(size_t(w) * h * 3);
        // The pitch of 0 asks for tightly packed rows, which the index in sampleEarth relies on.
        // The size is stored after a successful decode, so a half-filled buffer doesn't count as
        // an image.
        if (tjDecompress2(tj, bytes.data(), bytes.size(), img.rgb.data(), w, 0, h, TJPF_RGB, 0) == 0) {
            img.width = w;
            img.height = h;
        }
    }
    if (tj) tjDestroy(tj);
    return img;
}

// Each digit adds one bit to both coordinates, the low bit to x and the high bit to y. For "213"
// tx goes 0, 1, 3 and ty goes 1, 2, 5, at level 3. The limit of 23 digits keeps both below 2^23,
// well inside a 32-bit long. An empty key or a digit above 3 is refused; level is then left unset,
// so the outputs mustn't be used.
bool parseQuadKey(const std::string& key, int& level, long& tx, long& ty) {
    if (key.empty() || key.size() > 23) return false;
    tx = ty = 0;
    for (char c : key) {
        if (c < '0' || c > '3') return false;
        const int d = c - '0';
        tx = tx * 2 + (d & 1);
        ty = ty * 2 + (d >> 1);
    }
    level = static_cast<int>(key.size());
    return true;
}

// Bilinear sample of the equirectangular Earth at (lon, lat), degrees.
void sampleEarth(const EarthImage& e, double lon, double lat, unsigned char* bgr) {
    // Half a pixel is taken off because pixel values belong to pixel centres. With a width of 360,
    // longitude -180 gives u = -0.5, so x0 is -1 and the sample blends columns 359 and 0 equally,
    // which hides the seam at the date line.
    double u = (lon + 180.0) / 360.0 * e.width - 0.5;
    double v = (90.0 - lat) / 180.0 * e.height - 0.5;
    auto px = [&e](long x, long y, int c) -> double {
        // The remainder of a negative number is negative in C++, hence the added width: -1 becomes
        // 359 for a width of 360.
        x = ((x % e.width) + e.width) % e.width;  // longitude wraps
        // Latitude doesn't wrap, so rows beyond a pole repeat the edge row.
        y = y < 0 ? 0 : y >= e.height ? e.height - 1 : y;
        return e.rgb[(size_t(y) * e.width + x) * 3 + c];
    };
    const long x0 = static_cast<long>(std::floor(u)), y0 = static_cast<long>(std::floor(v));
    const double fx = u - x0, fy = v - y0;
    for (int c = 0; c < 3; ++c) {
        const double top = px(x0, y0, c) * (1 - fx) + px(x0 + 1, y0, c) * fx;
        const double bottom = px(x0, y0 + 1, c) * (1 - fx) + px(x0 + 1, y0 + 1, c) * fx;
        const double value = top * (1 - fy) + bottom * fy;
        // The source is in R, G, B order and the surface needs B, G, R, so the index runs
        // backwards. Adding 0.5 makes the cast round to nearest.
        bgr[2 - c] = static_cast<unsigned char>(value < 0 ? 0 : value > 255 ? 255 : value + 0.5);
    }
}

// Fills a cairo ARGB32 surface (B, G, R, A in memory) with the Earth reprojected to the
// Web-Mercator tile (level, tx, ty).
void paintEarth(cairo_surface_t* surface, const EarthImage& e, int level, long tx, long ty) {
    // Cairo requires a flush before its pixels are touched directly and a mark_dirty afterwards;
    // without the latter, a label drawn on top might work from stale contents.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // The width of the whole map in pixels at this level, for example 256 * 8 = 2048 at level 3.
    const double world = double(kTile) * std::ldexp(1.0, level);
    for (int y = 0; y < kTile; ++y) {
        const double gy = double(ty) * kTile + y + 0.5;
        // The inverse Mercator formula, computed once per row because latitude is constant along
        // it. The middle row of the world gives 0 degrees and the top edge about 85.05. The 0.5 in
        // gy samples at the pixel centre.
        const double lat = std::atan(std::sinh(M_PI * (1 - 2 * gy / world))) * 180.0 / M_PI;
        for (int x = 0; x < kTile; ++x) {
            const double gx = double(tx) * kTile + x + 0.5;
            const double lon = gx / world * 360.0 - 180.0;
            unsigned char* p = data + size_t(y) * stride + size_t(x) * 4;
            if (e.ok()) {
                sampleEarth(e, lon, lat, p);
            } else {
                p[0] = 160, p[1] = 90, p[2] = 30;  // no image installed: plain ocean blue
            }
            // Cairo's colours are premultiplied by alpha, so full opacity lets the plain colour
            // bytes stand as they are.
            p[3] = 255;
        }
    }
    cairo_surface_mark_dirty(surface);
}

// Draws over what is already on the surface, so the background has to be painted first. With light
// set, the text is dark with a white outline for a pale map; otherwise it is white with a black
// outline.
void paintLabel(cairo_t* cr, const std::string& quadKey, int level, long tx, long ty, bool light) {
    // Tile border and the key, so a misplaced tile shows at a glance.
    cairo_set_line_width(cr, 2);
    cairo_set_source_rgba(cr, light ? 0.3 : 1, light ? 0.3 : 1, light ? 0.3 : 1, 0.8);
    // The path is inset by half the line width, so the 2-pixel stroke covers pixels 0 to 2 and
    // isn't cut off at the tile's edge.
    cairo_rectangle(cr, 1, 1, kTile - 2, kTile - 2);
    cairo_stroke(cr);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    // Long keys wrap over several lines of at most 8 digits.
    std::vector<std::string> lines;
    // A key of 10 digits gives lines of 8 and 2. The longest accepted key, 23 digits, gives three
    // lines, and with the coordinates the last baseline is at 130, inside the tile.
    for (size_t i = 0; i < quadKey.size(); i += 8) lines.push_back(quadKey.substr(i, 8));
    lines.push_back("z" + std::to_string(level) + " x" + std::to_string(tx) + " y" + std::to_string(ty));
    cairo_set_font_size(cr, 22);
    double y = 40;
    for (size_t i = 0; i < lines.size(); ++i) {
        // The smaller size has to be set before the extents are measured, or the last line would
        // be centred by the wrong width.
        if (i + 1 == lines.size()) cairo_set_font_size(cr, 14);
        cairo_text_extents_t ext;
        cairo_text_extents(cr, lines[i].c_str(), &ext);
        // The bearing is the gap between the text origin and its first ink; subtracting it centres
        // the visible glyphs.
        const double x = (kTile - ext.width) / 2 - ext.x_bearing;
        cairo_move_to(cr, x, y);
        cairo_text_path(cr, lines[i].c_str());
        cairo_set_source_rgb(cr, light ? 1 : 0, light ? 1 : 0, light ? 1 : 0);
        cairo_set_line_width(cr, 3);
        // Preserving the path lets the fill reuse the same glyphs. The fill covers the inner half
        // of the stroke and leaves the outer half as the outline.
        cairo_stroke_preserve(cr);
        cairo_set_source_rgb(cr, light ? 0.1 : 1, light ? 0.1 : 1, light ? 0.2 : 1);
        cairo_fill(cr);
        y += 30;
    }
}

void paintRoad(cairo_t* cr, long tx, long ty) {
    cairo_set_source_rgb(cr, 0.95, 0.93, 0.88);
    cairo_paint(cr);
    // A street grid that stays continuous across tiles.
    cairo_set_line_width(cr, 6);
    cairo_set_source_rgb(cr, 1, 1, 1);
    // Lines fall at 32, 96, 160 and 224. The next would be 288, which is 32 in the neighbouring
    // tile, so the spacing of 64 carries on across the edge.
    for (int i = 32; i < kTile; i += 64) {
        cairo_move_to(cr, i, 0);
        cairo_line_to(cr, i, kTile);
        cairo_move_to(cr, 0, i);
        cairo_line_to(cr, kTile, i);
    }
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.98, 0.8, 0.4);
    cairo_set_line_width(cr, 10);
    // The parity of tx + ty puts the main road on one of two street rows: tile (3, 5) has the even
    // sum 8 and uses 160, while (4, 5) uses 96.
    cairo_move_to(cr, 0, (tx + ty) % 2 ? 96 : 160);
    cairo_line_to(cr, kTile, (tx + ty) % 2 ? 96 : 160);
    cairo_stroke(cr);
}

// Expects a surface of kTile by kTile. An empty string reports failure, which tile() passes on as
// a missing tile.
std::string encodeJpeg(cairo_surface_t* surface) {
    cairo_surface_flush(surface);
    tjhandle tj = tjInitCompress();
    if (!tj) return {};
    unsigned char* out = nullptr;
    unsigned long size = 0;
    std::string jpeg;
    // BGRX matches the surface's byte order and ignores the alpha byte. The library allocates the
    // output buffer, so it must go back through tjFree, which also accepts null after a failure.
    if (tjCompress2(tj, cairo_image_surface_get_data(surface), kTile, cairo_image_surface_get_stride(surface), kTile,
                    TJPF_BGRX, &out, &size, TJSAMP_420, 85, 0) == 0)
        jpeg.assign(reinterpret_cast<char*>(out), size);
    tjFree(out);
    tjDestroy(tj);
    return jpeg;
}

// Cairo calls this repeatedly with pieces of the PNG; the closure is the string that collects them
// in order.
cairo_status_t appendPng(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// 91 by 28: an odd width on purpose, as some services send.
std::string makeLogo() {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 91, 28);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
    cairo_set_source_rgba(cr, 0.1, 0.3, 0.6, 0.85);
    cairo_rectangle(cr, 0, 0, 91, 28);
    cairo_fill(cr);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 16);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_move_to(cr, 8, 20);
    cairo_show_text(cr, "Mappix");
    cairo_destroy(cr);
    std::string png;
    cairo_surface_write_to_png_stream(s, &appendPng, &png);
    cairo_surface_destroy(s);
    return png;
}

// Twelve random bytes become 24 hex digits, high half first, so 0xa7 is written as "a7". If the
// generator fails, the key is empty and start() gives up.
std::string randomKey() {
    unsigned char bytes[12];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
    static const char* hex = "0123456789abcdef";
    std::string key;
    for (unsigned char b : bytes) {
        key += hex[b >> 4];
        key += hex[b & 15];
    }
    return key;
}

// Puts a backslash before quotes and backslashes, so C:\maps becomes C:\\maps. Other characters
// pass through unchanged, so callers must pass text without control characters.
std::string jsonEscape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// Copies the map page's files into the folder and writes its configuration there; folder is
// the absolute path of the result.
bool setUpMapPage(const std::string& pageDir, const std::string& outDir, const std::string& hostPort,
                  std::string& folder, std::string& why) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path target = fs::absolute(outDir, ec);
    if (ec || !fs::exists(fs::path(pageDir) / "geo_map.html")) {
        why = "no map page in " + pageDir;
        return false;
    }
    // Existing files are overwritten, so a second start into the same folder works. The copy comes
    // before the configuration is written, or a geo_map_config.js in the page folder would replace
    // the one made for this port.
    fs::copy(pageDir, target, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec) {
        why = "cannot copy the map page into " + target.string() + ": " + ec.message();
        return false;
    }
    std::ofstream config(target / "geo_map_config.js", std::ios::trunc);
    config << "// Written by the sample imagery service: where the map page finds its metadata.\n"
           << "window.geoMapConfig = { metadataHost: \"" << jsonEscape(hostPort) << "\" };\n";
    // A stream that couldn't be opened is already in a failed state, so this one test covers
    // opening as well as writing.
    if (!config) {
        why = "cannot write the map page's configuration in " + target.string();
        return false;
    }
    folder = target.string();
    return true;
}

// Gives each connection a thread while it is open: a thread is started when a connection comes
// and none is free, up to the limit (past it connections wait their turn), and one that is done
// with its connection waits for the next.
class ConnectionThreads : public httplib::TaskQueue {
public:
    explicit ConnectionThreads(size_t limit) : m_limit(limit) {}
    ~ConnectionThreads() override { shutdown(); }

    void enqueue(std::function<void()> fn) override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_jobs.push_back(std::move(fn));
        if (m_idle < m_jobs.size() && m_threads.size() < m_limit) m_threads.emplace_back([this] { work(); });
        m_ready.notify_one();
    }

    // Runs what is queued, then ends the threads.
    void shutdown() override {
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_stopping = true;
            threads.swap(m_threads);
        }
        m_ready.notify_all();
        for (std::thread& t : threads) t.join();
    }

private:
    void work() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> lock(m_lock);
                ++m_idle;
                m_ready.wait(lock, [this] { return !m_jobs.empty() || m_stopping; });
                --m_idle;
                if (m_jobs.empty()) return;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            job();
        }
    }

    const size_t m_limit;
    std::mutex m_lock;
    std::condition_variable m_ready;
    std::deque<std::function<void()>> m_jobs;
    std::vector<std::thread> m_threads;
    size_t m_idle = 0;
    bool m_stopping = false;
};

// The library listens with a queue of five; a burst of new connections (a client opening its
// pool at once) would have its SYNs dropped and retried a second later.
class TileServer : public httplib::SSLServer {
public:
    using httplib::SSLServer::SSLServer;
    bool widenListenQueue(int backlog) {
        const auto sock = svr_sock_.load();
        return sock != INVALID_SOCKET && ::listen(sock, backlog) == 0;
    }
};

constexpr int kListenBacklog = 512;
// As production servers keep connections: an idle one is closed (with a TLS close) after a few
// seconds so it holds no thread, and a busy one after a thousand answers.
constexpr time_t kKeepAliveIdleSeconds = 5;
constexpr size_t kKeepAliveRequests = 1000;

}  // namespace

struct ImageryService::Impl {
    Options options;
    std::unique_ptr<tlsid::CertificateAuthority> ca;
    std::unique_ptr<tlsid::Identity> identity;
    std::unique_ptr<TileServer> server;
    std::thread thread;
    int port = 0;
    EarthImage earth;
    std::string logo;
    std::mutex cacheLock;
    // Tiles are held by shared pointer, so emptying the cache can't free one that a response is
    // still using.
    std::map<std::string, std::shared_ptr<const std::string>> cache;
    // Atomic because handlers on several threads count at once. requests includes cached and
    // refused tiles; made counts those drawn and encoded.
    std::atomic<int> made{0}, requests{0};

    std::string origin() const { return "https://127.0.0.1:" + std::to_string(port); }

    // The names in braces stay in the text for the client to fill in, and the resulting path has
    // to match the tile route in start(). The port comes from origin() at the time of the request,
    // when binding is done.
    std::string metadata(const std::string& set) const {
        std::ostringstream j;
        j << "{\"authenticationResultCode\":\"ValidCredentials\",\"statusCode\":200,\"statusDescription\":\"OK\","
          << "\"brandLogoUri\":\"" << origin() << "/logo.png\","
          << "\"copyright\":\"Sample imagery of the Mappix project\","
          << "\"resourceSets\":[{\"estimatedTotal\":1,\"resources\":[{"
          << "\"imageUrl\":\"" << origin() << "/tiles/{subdomain}/" << set << "/{quadkey}.jpeg?mkt={culture}\","
          << "\"imageUrlSubdomains\":[";
        for (size_t i = 0; i < 4; ++i) j << (i ? "," : "") << '"' << kSubdomains[i] << '"';
        j << "],\"imageWidth\":256,\"imageHeight\":256,\"zoomMin\":1,\"zoomMax\":21,"
          << "\"vintageStart\":null,\"vintageEnd\":null,\"imageryProviders\":["
          << "{\"attribution\":\"" << jsonEscape("\xC2\xA9 Mappix sample imagery")
          << "\",\"coverageAreas\":[{\"bbox\":[-90,-180,90,180],\"zoomMax\":21,\"zoomMin\":1}]},"
          << "{\"attribution\":\"Earth image: xplanet\",\"coverageAreas\":["
          << "{\"bbox\":[-85,-180,85,180],\"zoomMax\":" << kEarthLevels + 4 << ",\"zoomMin\":1}]}";
        // The provider array is still open here, so the entry starts with a comma; the line after
        // it closes the array and the objects around it.
        if (set == "Road")
            j << ",{\"attribution\":\"Sample streets\",\"coverageAreas\":[{\"bbox\":[-60,-180,75,180],"
                 "\"zoomMax\":21,\"zoomMin\":5}]}";
        j << "]}]}]}";
        return j.str();
    }

    // The lock is held for the lookup and again for the store, but not while drawing, so other
    // threads keep serving. Two threads that miss the same tile may both draw it; the later store
    // replaces the earlier one and both count in made.
    std::shared_ptr<const std::string> tile(const std::string& set, const std::string& quadKey) {
        const std::string id = set + "/" + quadKey;
        {
            std::lock_guard<std::mutex> guard(cacheLock);
            auto it = cache.find(id);
            if (it != cache.end()) return it->second;
        }
        int level;
        long tx, ty;
        // The route lets digits 4 to 9 through, so a key such as "42" is refused here and answered
        // with 404.
        if (!parseQuadKey(quadKey, level, tx, ty)) return nullptr;
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kTile, kTile);
        cairo_t* cr = cairo_create(s);
        if (set == "Road") {
            paintRoad(cr, tx, ty);
            paintLabel(cr, quadKey, level, tx, ty, true);
        } else {
            paintEarth(s, earth, level, tx, ty);
            // Plain aerial tiles get a label from level 5 on, that is, for keys of five or more
            // digits.
            if (set == "AerialWithLabels" || level > kEarthLevels) paintLabel(cr, quadKey, level, tx, ty, false);
        }
        cairo_destroy(cr);
        auto jpeg = std::make_shared<const std::string>(encodeJpeg(s));
        cairo_surface_destroy(s);
        // A failed encoding isn't cached, so the next request for the tile tries again.
        if (jpeg->empty()) return nullptr;
        ++made;
        std::lock_guard<std::mutex> guard(cacheLock);
        if (cache.size() >= kMaxCachedTiles) cache.clear();
        cache[id] = jpeg;
        return jpeg;
    }
};

// Stores the options and nothing more; keys, certificates and the port are made in start().
ImageryService::ImageryService(Options options) : m_impl(std::make_unique<Impl>()) {
    m_impl->options = std::move(options);
}

// Destroying a thread that is still joinable ends the program, and the handlers refer to Impl, so
// the server has to be stopped first.
ImageryService::~ImageryService() { stop(); }

bool ImageryService::start(std::string* error) {
    auto fail = [error](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    Impl& d = *m_impl;
    if (d.options.key.empty()) d.options.key = randomKey();
    if (d.options.key.empty()) return fail("cannot make a service key");
    d.earth = loadEarth(d.options.earthImage);
    d.logo = makeLogo();
    d.ca = tlsid::CertificateAuthority::create("Mappix Sample Imagery CA");
    if (!d.ca) return fail("cannot make the certificate authority");
    d.identity = d.ca->issue("127.0.0.1", {"localhost"}, {"127.0.0.1"});
    if (!d.identity) return fail("cannot make the server certificate");
    if (!d.options.outDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(d.options.outDir, ec);
        if (ec) return fail("cannot make " + d.options.outDir + ": " + ec.message());
        // The registry file names the certificate by this path, for a host started anywhere.
        const std::filesystem::path absolute = std::filesystem::absolute(d.options.outDir, ec);
        if (!ec) d.options.outDir = absolute.lexically_normal().string();
        while (d.options.outDir.size() > 1 && d.options.outDir.back() == '/') d.options.outDir.pop_back();
        if (!d.ca->writeCertificatePem(caPath())) return fail("cannot write " + caPath());
    }

    d.server = std::make_unique<TileServer>(d.identity->certificate.get(), d.identity->key.get());
    if (!d.server->is_valid()) return fail("cannot set up TLS");
    const size_t threads = static_cast<size_t>(std::max(1, d.options.threads));
    d.server->new_task_queue = [threads] { return new ConnectionThreads(threads); };
    // As a tile server in production answers: no delayed small writes, connections kept for
    // many tiles (the library's defaults close one after five requests).
    d.server->set_tcp_nodelay(true);
    d.server->set_keep_alive_max_count(kKeepAliveRequests);
    d.server->set_keep_alive_timeout(kKeepAliveIdleSeconds);

    d.server->Get(R"(/REST/v1/Imagery/Metadata/([A-Za-z]+))", [&d](const httplib::Request& req,
                                                                     httplib::Response& res) {
        const std::string set = req.matches[1];
        if (req.get_param_value("key") != d.options.key) {
            res.status = 401;
            res.set_content(R"({"authenticationResultCode":"InvalidCredentials","statusCode":401,)"
                            R"("errorDetails":["Access was denied."],"resourceSets":[]})",
                            "application/json");
            return;
        }
        if (set != "Aerial" && set != "AerialWithLabels" && set != "Road") {
            res.status = 404;
            res.set_content(R"({"statusCode":404,"errorDetails":["Unknown imagery set."]})", "application/json");
            return;
        }
        // The map page is a file and fetches the metadata from origin "null".
        res.set_header("Access-Control-Allow-Origin", "*");
        res.set_content(d.metadata(set), "application/json");
    });
    d.server->Get(R"(/tiles/(t[0-3])/([A-Za-z]+)/([0-9]+)\.jpeg)", [&d](const httplib::Request& req,
                                                                          httplib::Response& res) {
        ++d.requests;
        if (d.options.tileDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(d.options.tileDelayMs));
        const std::string set = req.matches[2];
        auto jpeg = (set == "Aerial" || set == "AerialWithLabels" || set == "Road") ? d.tile(set, req.matches[3])
                                                                                     : nullptr;
        if (!jpeg) {
            res.status = 404;
            res.set_content("no such tile", "text/plain");
            return;
        }
        res.set_content(*jpeg, "image/jpeg");
    });
    d.server->Get("/logo.png", [&d](const httplib::Request&, httplib::Response& res) {
        res.set_content(d.logo, "image/png");
    });

    if (d.options.port > 0) {
        if (!d.server->bind_to_port("127.0.0.1", d.options.port))
            return fail("cannot listen on 127.0.0.1:" + std::to_string(d.options.port));
        d.port = d.options.port;
    } else {
        d.port = d.server->bind_to_any_port("127.0.0.1");
        if (d.port <= 0) return fail("cannot listen on 127.0.0.1");
    }
    if (!d.server->widenListenQueue(kListenBacklog)) return fail("cannot widen the listen queue");
    std::string pageFolder;
    if (!d.options.outDir.empty() && !d.options.pageDir.empty()) {
        std::string why;
        if (!setUpMapPage(d.options.pageDir, d.options.outDir, hostPort(), pageFolder, why)) return fail(why);
    }
    if (!d.options.outDir.empty() && !d.options.productKey.empty()) {
        std::ofstream reg(registryPath(), std::ios::trunc);
        reg << "# Settings for the sample imagery service on " << hostPort() << "\n"
            << "[HKEY_LOCAL_MACHINE\\" << d.options.productKey << "]\n"
            << "ImageryMetadataHost = sz:" << hostPort() << "\n"
            << "MapProviderKey_imagery = sz:" << d.options.key << "\n"
            << "CertificateAuthorityBundle = sz:" << caPath() << "\n";
        if (!pageFolder.empty()) reg << "GeoHtmlFolder = sz:" << pageFolder << "\n";
        if (!reg) return fail("cannot write " + registryPath());
    }
    httplib::SSLServer* server = d.server.get();
    // A listen that fails ends the thread at once; the wait must not outlast it.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    d.thread = std::thread([server, ended] {
        server->listen_after_bind();
        *ended = true;
    });
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server->is_running() && !*ended && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!server->is_running()) return fail("the server did not start listening");
    return true;
}

// The server is stopped first, since listen_after_bind would otherwise not return and the join
// would wait forever. Both tests make the call harmless before start() and when repeated.
void ImageryService::stop() {
    if (m_impl->server) m_impl->server->stop();
    if (m_impl->thread.joinable()) m_impl->thread.join();
}

// Zero until start() has bound a port; hostPort() depends on the same value.
int ImageryService::port() const { return m_impl->port; }
std::string ImageryService::hostPort() const { return "127.0.0.1:" + std::to_string(m_impl->port); }
const std::string& ImageryService::key() const { return m_impl->options.key; }
// Built from outDir without checking it, as is registryPath(); start() writes to these paths when
// outDir is set.
std::string ImageryService::caPath() const { return m_impl->options.outDir + "/imagery-ca.pem"; }
std::string ImageryService::registryPath() const { return m_impl->options.outDir + "/registry.txt"; }
int ImageryService::tilesMade() const { return m_impl->made.load(); }
int ImageryService::tileRequests() const { return m_impl->requests.load(); }

// Cairo's cached fonts hold fontconfig objects, so cairo lets go first and fontconfig closes
// afterwards. No thread may be drawing at this time, so the service has to be stopped before the
// call.
void releaseFontCaches() {
    cairo_debug_reset_static_data();
    FcFini();
}

}  // namespace imagery
