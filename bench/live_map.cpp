// live_map: how soon a live map is complete, and how long the main thread is held meanwhile.
// A 1920 x 1080 top-view viewport over the sample imagery service on loopback (in this process,
// its tiles made beforehand), each tile answer delayed by 0, 20 and 100 ms:
//   cold    a new pipeline and map manager, the disk cache empty, no connection open;
//   later   the same once more, the connections of the cold fill still open;
//   warm    a new pipeline and map manager, the tiles in the disk cache (whose files the
//           system's page cache holds by then: no fill reads the disk itself);
//   pooled  the same manager again, its tiles released to its cache (clearAndUpdate).
// Each fill is timed from the manager's first update to its download-completed callback, right
// after libcurl's multi interface alone fetched the same tile URLs (40 at once, the pipeline's
// TLS settings, fresh connections, no decoding); its ratio is the median of the paired ratios.
// Each fill counts the handshakes it paid (connections it opened). The cold fill starts as its
// fetch-only time does, from no connection and no TLS session (the process's are closed before
// it), so their ratio is like for like; the later fill is a new pipeline's, the disk cache
// emptied again, right after the cold one: it finds the connections the cold one left open and
// should pay no handshake. The main thread runs as the host's message loop
// does: one posted task per message and an idle pass whenever none is waiting (the idle pass
// refreshes the display a finished batch owes, as the live-map reactor's does); the longest of
// those steps, the update included, is reported.
// Then captures of 8 x 8, 20 x 20 and 50 x 50 tiles (64, 400 and 2,500) through the capture's own
// pipeline, as many runs as the fills, each beside its fetch-only time (the capture's own cover,
// pipeline and download, cold, without the rendering), the rendering step alone, and libcurl
// alone fetching the same tiles. The 50 x 50 image is larger than the host's images: that row
// reports the capture's answer and how soon it came.
//
//   live_map [--json] [--runs N] [--no-capture]

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "document/doc_info.h"
#include "draxel/documents.h"
#include "draxel/geo_data.h"
#include "draxel/host_app.h"
#include "draxel/viewport.h"
#include "draxel_testing/geo_location.h"
#include "draxel_testing/graphics.h"
#include "draxel_testing/host_testing.h"
#include "imagery_service.h"
#include "livemap/lod_computer.h"
#include "livemap/map_manager.h"
#include "livemap/tile_cache.h"
#include "livemap/tile_coverage.h"
#include "mapimage/map_image_capture.h"
#include "platform/registry.h"
#include "support/tile_blocks.h"
#include "tiles/pipeline/blocking_downloader.h"
#include "tiles/providers/map_provider_registry.h"
#include "tiles/pipeline/tile_disk_cache.h"
#include "tiles/pipeline/tile_download_manager.h"
#include "tiles/net/transfer_pool.h"
#include "util/text/utf8.h"

namespace dt = draxel_testing;
using bench::Clock;
using bench::median;
using bench::secondsSince;

namespace {

// The one viewport number shared by setView in main and dt::viewport in each manager's
// constructor; the two must agree for a fill to run over the view that main sets up.
constexpr int kVp = 2;
// Used for both the drawing's geo data and the capture blocks. The place must stay inside the zone
// of the drawing's coordinate system: EPSG:32631 is UTM zone 31 north, 0 to 6 degrees east.
constexpr double kLatitude = 48.8584, kLongitude = 2.2945;
// The level of the capture blocks, and the one printed in both table headings. The fills are not
// given it: their level follows from the view height set in main, so the two have to be changed
// together.
constexpr unsigned kLevel = 18;
// Concurrent transfers of the fetch-only reference. It has to match the pipeline's own number for
// the ratio to be fair, and to stay below the service's thread count.
constexpr size_t kParallel = 40;
constexpr double kFillLimitSeconds = 120;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Writes to the machine hive under the host product's key, converting the UTF-8 value to wide
// text.
void setSetting(const wchar_t* name, const std::string& value) {
    platform::registrySetString(platform::RegistryHive::kMachine, kvHostProductRegistryKey(), name, fromUtf8(value));
}

// One fill of the viewport's map.
struct Fill {
    double seconds = 0;
    double updateMs = 0;      // the idle pass that runs update
    double longestMs = 0;     // the longest main-thread step, that one included
    int tasks = 0;
    int idlePasses = 0;
    int displayUpdates = 0;
    long peakKb = 0;
    long addedKb = 0;         // the peak over what was resident when the fill began
    size_t tiles = 0;
    long handshakes = 0;      // connections the pipeline opened during the fill
    // True only if the callback came, at least one tile was shown and each shown tile had its
    // image at that moment.
    bool complete = false;
};

// Drives the manager as the host's loop and the live-map reactor's idle pass do.
Fill fill(KvGeoMapManager& manager, bool clearFirst) {
    ::malloc_trim(0);
    const bool reset = bench::resetPeak();
    Fill f;
    const long residentKb = bench::statusKb("VmRSS:");
    bool done = false;
    Clock::time_point doneAt;
    const int32_t id = manager.registerDownloadCompletedReactor([&] {
        doneAt = Clock::now();
        done = true;
        f.complete = !manager.shownTiles().empty();
        for (const KvGeoTileHandle& tile : manager.shownTiles()) f.complete = f.complete && tile->hasImage();
    });
    const int displays = dt::displayUpdates();
    const uint64_t connections = KvGeoHTTPTransferPool::connectionsOpened();
    const auto start = Clock::now();
    if (clearFirst) {
        manager.clearAndUpdate();
    } else {
        manager.update();
    }
    f.updateMs = ms(Clock::now() - start);
    f.longestMs = f.updateMs;
    // One posted task per message; when none is waiting, the idle message, then the wait for
    // the next.
    while (!done && secondsSince(start) < kFillLimitSeconds) {
        const auto stepStart = Clock::now();
        const bool ran = dt::runOnePostedTask();
        if (ran) {
            ++f.tasks;
        } else {
            dt::runIdleMessage();
            if (manager.displayUpdatePending() && manager.isActive() && !manager.hasParkedTiles()) {
                kvedUpdateDisplay();
                manager.clearDisplayUpdate();
            }
            ++f.idlePasses;
        }
        f.longestMs = std::max(f.longestMs, ms(Clock::now() - stepStart));
        if (!ran && !done) dt::waitForPostedTasks(200);
    }
    f.seconds = done ? std::chrono::duration<double>(doneAt - start).count() : -1;
    f.displayUpdates = dt::displayUpdates() - displays;
    f.peakKb = bench::peakKb(reset);
    f.addedKb = f.peakKb - residentKb;
    f.tiles = manager.shownTiles().size();
    f.handshakes = long(KvGeoHTTPTransferPool::connectionsOpened() - connections);
    manager.removeDownloadCompletedReactor(id);
    return f;
}

// Times the transfers alone. The clock is read in the finished hook, which fetchWithCurlMulti
// calls after the last answer but before it cleans up its handles, so closing connections is not
// counted. Each call has a multi handle of its own and hence new connections and TLS handshakes.
// good receives the number of answers with status 200 and a non-empty body.
double fetchOnly(const std::vector<std::string>& urls, size_t& good) {
    const auto start = Clock::now();
    double seconds = 0;
    good = bench::fetchWithCurlMulti(
        urls, kParallel, 0, [](size_t, long status, const std::string& body) { return status == 200 && !body.empty(); },
        [&] { seconds = secondsSince(start); });
    return seconds;
}

struct FillRow {
    int delay = 0;
    std::string kind;
    std::vector<Fill> runs;
    std::vector<double> reference;  // fetch-only seconds measured right before each fill
    template <class F>
    double med(F field) const {
        std::vector<double> v;
        for (const Fill& r : runs) v.push_back(field(r));
        return median(v);
    }
    double seconds() const { return med([](const Fill& f) { return f.seconds; }); }
    double ref() const { return median(reference); }
    // The median of each fill over the fetch-only time measured beside it.
    double ratio() const {
        std::vector<double> v;
        for (size_t i = 0; i < runs.size() && i < reference.size(); ++i)
            if (reference[i] > 0 && runs[i].seconds >= 0) v.push_back(runs[i].seconds / reference[i]);
        return v.empty() ? 0 : median(v);
    }
    long mostHandshakes() const {
        long m = 0;
        for (const Fill& r : runs) m = std::max(m, r.handshakes);
        return m;
    }
    double longest() const {
        double m = 0;
        for (const Fill& r : runs) m = std::max(m, r.longestMs);
        return m;
    }
    bool complete() const {
        for (const Fill& r : runs)
            if (!r.complete) return false;
        return !runs.empty();
    }
};

struct CaptureRow {
    size_t side = 0;
    std::vector<double> seconds, fetch, curl, render;
    std::vector<long> peakKb, renderPeakKb;
    int status = -1;
    uint32_t width = 0, height = 0;
    size_t tiles = 0;
};

// The whole pipeline run once over the view: learns the tiles and has the service make them.
std::vector<std::string> tileUrlsOfView(KvGeoMapProvider& provider) {
    // Declared before the manager, which holds a raw pointer to it: locals are destroyed in
    // reverse order, so the manager goes first. The other managers in this program follow the same
    // order.
    std::unique_ptr<KvGeoTileDownloadManager> downloads(createTileDownloadManager());
    KvGeoMapManager manager(dt::viewport(kVp), downloads.get());
    manager.setLODComputer(new KvGeoResolutionLODComputer());
    manager.setMapType(kAerial);
    fill(manager, false);
    std::vector<std::string> urls;
    for (const KvGeoTileHandle& tile : manager.shownTiles()) urls.push_back(provider.tileUrl(tile->key()));
    return urls;
}

void runFills(int delay, int runs, KvGeoMapProvider& provider, std::vector<FillRow>& rows) {
    const std::vector<std::string> urls = tileUrlsOfView(provider);
    FillRow cold{delay, "cold", {}, {}}, later{delay, "later", {}, {}}, warm{delay, "warm", {}, {}},
        pooled{delay, "pooled", {}, {}};
    auto coldFill = [&](FillRow& row) {
        std::unique_ptr<KvGeoTileDownloadManager> downloads(createTileDownloadManager());
        KvGeoMapManager manager(dt::viewport(kVp), downloads.get());
        manager.setLODComputer(new KvGeoResolutionLODComputer());
        manager.setMapType(kAerial);
        row.runs.push_back(fill(manager, false));
    };
    // The fetch-only time beside the fill that follows it: a change in the machine's load then
    // touches both alike.
    auto beside = [&](FillRow& row) {
        size_t good = 0;
        row.reference.push_back(fetchOnly(urls, good));
        if (good != urls.size()) std::fprintf(stderr, "live_map: %zu of %zu tiles fetched\n", good, urls.size());
    };
    for (int r = 0; r < runs; ++r) {
        destroyTileDiskCache();
        beside(cold);
        KvGeoHTTPTransferPool::closeIdleConnections();
        coldFill(cold);
        destroyTileDiskCache();
        beside(later);
        coldFill(later);
        {
            std::unique_ptr<KvGeoTileDownloadManager> downloads(createTileDownloadManager());
            KvGeoMapManager manager(dt::viewport(kVp), downloads.get());
            manager.setLODComputer(new KvGeoResolutionLODComputer());
            manager.setMapType(kAerial);
            beside(warm);
            warm.runs.push_back(fill(manager, false));
            beside(pooled);
            pooled.runs.push_back(fill(manager, true));
        }
    }
    rows.push_back(cold);
    rows.push_back(later);
    rows.push_back(warm);
    rows.push_back(pooled);
}

struct Steps {
    double fetchSeconds = -1;   // cover, pipeline and download
    double renderSeconds = -1;  // the rendering alone
    long renderPeakKb = 0;
};

// The capture's steps up to the rendering (its own cover, pipeline and download, the disk
// cache empty and no connection open, as for the capture itself), then the rendering alone,
// each timed.
Steps captureSteps(const KvArray<KvGePoint3d>& region, KvGeoMapProvider& provider) {
    Steps steps;
    destroyTileDiskCache();
    KvGeoHTTPTransferPool::closeIdleConnections();
    const auto fetchStart = Clock::now();
    KvDbDatabase* db = kvdbWorkingDatabase();
    KvGeoDefaultTileOwner owner(db);
    KvGeoTileCache cache(&owner);
    KvGeoTileSet tiles;
    KvArray<KvString> texts;
    if (collectTilesForRegion(cache, region, db, kLevel, kAerial, tiles, texts) != kCoverOk) return steps;
    std::vector<KvGeoTileKey> keys;
    for (const KvGeoTileHandle& t : tiles) keys.push_back(t->key());
    std::map<KvGeoTileKey, KvGeoImageWrapper> images;
    {
        std::unique_ptr<KvGeoTileDownloadManager> downloads(createTileDownloadManager());
        KvGeoBlockingDownloader downloader(downloads.get(), nullptr);
        images = downloader.download(keys, &provider);
    }
    KvArray<KvGiDrawable*> drawables;
    for (const KvGeoTileHandle& t : tiles) {
        auto it = images.find(t->key());
        if (it == images.end()) return steps;
        KvGiImageBGRA32 pixels = it->second.release();
        t->setImage(pixels);
        t->setCapture(true);
        drawables.push_back(t.get());
    }
    steps.fetchSeconds = secondsSince(fetchStart);
    KvDbExtents extents;
    (*tiles.begin())->getExtents(extents);
    const double density = provider.imageWidth() / (extents.maxPoint().x - extents.minPoint().x);
    ::malloc_trim(0);
    const bool reset = bench::resetPeak();
    KvGiImageBGRA32 image;
    KvGePoint3d origin;
    KvGeVector3d width, height;
    const auto start = Clock::now();
    const bool ok = renderMapImage(region, image, origin, width, height, drawables, density);
    if (ok) steps.renderSeconds = secondsSince(start);
    steps.renderPeakKb = bench::peakKb(reset);
    delete[] image.pixels;
    return steps;
}

void runCaptures(int runs, KvGeoMapProvider& provider, std::vector<CaptureRow>& rows) {
    for (size_t side : {size_t(8), size_t(20), size_t(50)}) {
        CaptureRow row;
        row.side = side;
        const KvArray<KvGePoint3d> region =
            testsupport::tileBlock(kLatitude, kLongitude, kLevel, uint32_t(side), uint32_t(side), -int(side / 2),
                                   -int(side / 2));
        // The block's URLs, and the service made to have every tile.
        std::vector<std::string> urls;
        {
            KvGeoDefaultTileOwner owner(kvdbWorkingDatabase());
            KvGeoTileCache cache(&owner);
            KvGeoTileSet tiles;
            KvArray<KvString> texts;
            collectTilesForRegion(cache, region, kvdbWorkingDatabase(), kLevel, kAerial, tiles, texts);
            for (const KvGeoTileHandle& t : tiles) urls.push_back(provider.tileUrl(t->key()));
        }
        row.tiles = urls.size();
        size_t good = 0;
        fetchOnly(urls, good);
        for (int r = 0; r < runs; ++r) {
            row.curl.push_back(fetchOnly(urls, good));
            destroyTileDiskCache();
            // From no open connection, as its fetch-only steps start: like for like.
            KvGeoHTTPTransferPool::closeIdleConnections();
            KvDbGeoMap map(kAerial, kResolutionOptimal, kLevel);
            ::malloc_trim(0);
            const bool reset = bench::resetPeak();
            const auto start = Clock::now();
            row.status = captureGeoMapImage(&map, kvdbWorkingDatabase(), region, kAerial, kLevel, 0);
            row.seconds.push_back(secondsSince(start));
            row.peakKb.push_back(bench::peakKb(reset));
            row.width = map.imp()->image().width;
            row.height = map.imp()->image().height;
            // A refused capture downloads nothing: no steps to set it beside.
            if (row.status != kCaptureOk) continue;
            const Steps steps = captureSteps(region, provider);
            if (steps.fetchSeconds >= 0) row.fetch.push_back(steps.fetchSeconds);
            if (steps.renderSeconds >= 0) {
                row.render.push_back(steps.renderSeconds);
                row.renderPeakKb.push_back(steps.renderPeakKb);
            }
        }
        rows.push_back(row);
    }
}

// Goes through double to share the median and drops the fraction: 1001 and 1002 KB give 1001.
long medianKb(const std::vector<long>& values) {
    std::vector<double> v(values.begin(), values.end());
    return long(median(v));
}

}  // namespace

int main(int argc, char** argv) {
    bool json = false, captures = true;
    int runs = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--json") {
            json = true;
        } else if (a == "--no-capture") {
            captures = false;
        } else if (a == "--runs" && i + 1 < argc) {
            runs = std::clamp(std::atoi(argv[++i]), 1, 99);
        } else {
            std::fprintf(stderr, "usage: live_map [--json] [--runs N] [--no-capture]\n");
            return 2;
        }
    }
    if (curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK) {
        std::fprintf(stderr, "live_map: libcurl does not start\n");
        return 1;
    }
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) ::unsetenv(name);
    char dir[] = "/tmp/mappix-live-map-XXXXXX";
    if (!::mkdtemp(dir)) return 1;

    std::vector<FillRow> fills;
    std::vector<CaptureRow> captureRows;
    std::vector<double> providerSeconds;
    for (int delay : {0, 20, 100}) {
        imagery::Options options;
        options.outDir = dir;
        options.key = "live-map-bench";
        // A waiting answer holds a thread: more than the pipeline's 40 transfers at once.
        options.threads = 96;
        options.tileDelayMs = delay;
        imagery::ImageryService service(options);
        std::string error;
        if (!service.start(&error)) {
            std::fprintf(stderr, "live_map: the imagery service does not start: %s\n", error.c_str());
            return 1;
        }
        if (!bench::widenListenBacklog(service.port()))
            std::fprintf(stderr, "live_map: the service's listen queue stays short\n");
        platform::registryClear();
        setSetting(L"ImageryMetadataHost", service.hostPort());
        setSetting(L"MapProviderKey_imagery", service.key());
        setSetting(L"CertificateAuthorityBundle", service.caPath());
        destroyTileDiskCache();
        {
            dt::HostSession host;
            dt::setDrawingWindowSize(1920, 1080);
            dt::GeoDataSpec spec;
            spec.coordinateSystem = L"EPSG:32631";
            spec.longitude = kLongitude;
            spec.latitude = kLatitude;
            spec.designPoint = KvGePoint3d(1000, 2000, 0);
            spec.coordinateType = KvDbGeoData::kCoordTypGrid;
            if (dt::addGeoData(spec).isNull()) return 1;
            // The tiles' own scale at level 18 (0.39 metres per pixel here).
            KvViewData view;
            view.target = spec.designPoint;
            view.height = 1080 * 0.4;
            dt::setView(kVp, view);
            KvGeoMapProviderRegistry::create();
            // Made once per drawing and map type (metadata and logo, blocking): not part of a fill.
            const auto made = Clock::now();
            KvGeoMapProvider* provider = KvGeoMapProviderRegistry::get()->getProvider(kvdbWorkingDatabase(), kAerial);
            if (provider) provider->logoImage();
            providerSeconds.push_back(secondsSince(made));
            if (!provider) {
                std::fprintf(stderr, "live_map: no provider\n");
                return 1;
            }
            runFills(delay, runs, *provider, fills);
            if (delay == 0 && captures) runCaptures(runs, *provider, captureRows);
            KvGeoMapProviderRegistry::destroy();
            for (KvApDocument* doc : kvDocManagerPtr()->documents()) KvGeoDocInfo::remove(doc);
        }
        destroyTileDiskCache();
        service.stop();
    }
    std::remove((std::string(dir) + "/imagery-ca.pem").c_str());
    ::rmdir(dir);
    curl_global_cleanup();

    if (json) {
        std::ostringstream out;
        out << "{\"runs\":" << runs << ",\"fills\":[";
        for (size_t i = 0; i < fills.size(); ++i) {
            const FillRow& r = fills[i];
            out << (i ? "," : "") << "{\"delayMs\":" << r.delay << ",\"kind\":" << bench::jsonText(r.kind)
                << ",\"tiles\":" << (r.runs.empty() ? 0 : r.runs[0].tiles) << ",\"seconds\":" << r.seconds()
                << ",\"fetchOnlySeconds\":" << r.ref() << ",\"ratio\":" << r.ratio()
                << ",\"handshakes\":" << r.med([](const Fill& f) { return double(f.handshakes); })
                << ",\"mostHandshakes\":" << r.mostHandshakes()
                << ",\"updateMs\":" << r.med([](const Fill& f) { return f.updateMs; })
                << ",\"longestStepMs\":" << r.longest()
                << ",\"tasks\":" << r.med([](const Fill& f) { return double(f.tasks); })
                << ",\"idlePasses\":" << r.med([](const Fill& f) { return double(f.idlePasses); })
                << ",\"displayUpdates\":" << r.med([](const Fill& f) { return double(f.displayUpdates); })
                << ",\"peakKb\":" << r.med([](const Fill& f) { return double(f.peakKb); })
                << ",\"addedKb\":" << r.med([](const Fill& f) { return double(f.addedKb); })
                << ",\"complete\":" << (r.complete() ? "true" : "false") << ",\"everySeconds\":[";
            for (size_t k = 0; k < r.runs.size(); ++k) out << (k ? "," : "") << r.runs[k].seconds;
            out << "]}";
        }
        out << "],\"captures\":[";
        for (size_t i = 0; i < captureRows.size(); ++i) {
            const CaptureRow& c = captureRows[i];
            const double s = median(c.seconds), f = c.fetch.empty() ? -1 : median(c.fetch);
            out << (i ? "," : "") << "{\"tiles\":" << c.tiles << ",\"status\":" << c.status << ",\"seconds\":" << s
                << ",\"fetchOnlySeconds\":" << f << ",\"ratio\":" << (f > 0 ? s / f : -1)
                << ",\"curlSeconds\":" << median(c.curl)
                << ",\"peakKb\":" << medianKb(c.peakKb) << ",\"width\":" << c.width << ",\"height\":" << c.height
                << ",\"renderSeconds\":" << (c.render.empty() ? -1 : median(c.render))
                << ",\"renderPeakKb\":" << (c.renderPeakKb.empty() ? -1 : medianKb(c.renderPeakKb)) << "}";
        }
        out << "],\"providerSeconds\":" << median(providerSeconds) << "}\n";
        std::fputs(out.str().c_str(), stdout);
        return 0;
    }

    std::printf("live map, 1920 x 1080 top view, level %u, medians of %d runs\n\n", kLevel, runs);
    std::printf("| delay | fill | tiles | fill s | fetch-only s | ratio | handshakes | update ms | longest step ms | "
                "tasks | idle passes | display updates | peak MB (added) |\n");
    std::printf("|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const FillRow& r : fills) {
        const std::string kind = r.kind == "warm"    ? "warm (files in page cache)"
                                 : r.kind == "later" ? "later pipeline, connections reused"
                                                     : r.kind;
        std::printf("| %d ms | %s%s | %zu | %.3f | %.3f | %.2f | %.0f (most %ld) | %.2f | %.2f | %.0f | %.0f | %.0f | %.0f (%.0f) |\n",
                    r.delay, kind.c_str(), r.complete() ? "" : " (incomplete)", r.runs.empty() ? size_t(0) : r.runs[0].tiles,
                    r.seconds(), r.ref(), r.ratio(), r.med([](const Fill& f) { return double(f.handshakes); }),
                    r.mostHandshakes(),
                    r.med([](const Fill& f) { return f.updateMs; }), r.longest(),
                    r.med([](const Fill& f) { return double(f.tasks); }),
                    r.med([](const Fill& f) { return double(f.idlePasses); }),
                    r.med([](const Fill& f) { return double(f.displayUpdates); }),
                    r.med([](const Fill& f) { return double(f.peakKb); }) / 1024.0,
                    r.med([](const Fill& f) { return double(f.addedKb); }) / 1024.0);
    }
    std::printf("\nratio: median of each fill over the fetch-only time measured right before it (fresh\n"
                "connections: like for like for the cold fill only); handshakes: median (and most) of the\n"
                "connections the pipeline opened for its fill (the cold one from none, the later one beside\n"
                "the cold one's)\n");
    std::printf("\ntargets: cold fill / fetch-only at most 1.1 at every delay; no main-thread step over 16 ms;\n"
                "no handshakes for a later pipeline's fill\n");
    for (const FillRow& r : fills) {
        if (r.kind != "cold") continue;
        const double ratio = r.ratio();
        std::printf("  %3d ms: cold ratio %.2f %s; longest step %.2f ms %s\n", r.delay, ratio,
                    ratio <= 1.1 ? "(met)" : "(MISSED)", r.longest(), r.longest() <= 16 ? "(met)" : "(MISSED)");
    }
    double longestAll = 0;
    for (const FillRow& r : fills) longestAll = std::max(longestAll, r.longest());
    std::printf("  longest main-thread step of every fill: %.2f ms %s\n", longestAll,
                longestAll <= 16 ? "(met)" : "(MISSED)");
    long handshakesAll = 0;
    for (const FillRow& r : fills)
        if (r.kind != "cold") handshakesAll = std::max(handshakesAll, r.mostHandshakes());
    std::printf("  most handshakes of a later pipeline's fill: %ld %s\n", handshakesAll,
                handshakesAll == 0 ? "(met)" : "(MISSED)");
    std::printf("provider made (metadata and logo, before the fills): %.3f s\n", median(providerSeconds));
    if (!captureRows.empty()) {
        std::printf("\ncaptures at level %u, cold disk cache, no connection open, no delay; fetch-only: the capture's own cover, pipeline "
                    "and download\n\n",
                    kLevel);
        std::printf("| tiles | answer | image | capture s | fetch-only s | ratio | render s | curl s | peak MB | render "
                    "peak MB |\n");
        std::printf("|---:|---:|---|---:|---:|---:|---:|---:|---:|---:|\n");
        for (const CaptureRow& c : captureRows) {
            const double s = median(c.seconds);
            const std::string image =
                c.width ? std::to_string(c.width) + " x " + std::to_string(c.height) : std::string("none");
            if (c.status != kCaptureOk) {
                std::printf("| %zu | %d | %s | %.3f | - | - | - | %.2f | %.0f | - |\n", c.tiles, c.status, image.c_str(), s,
                            median(c.curl), medianKb(c.peakKb) / 1024.0);
                continue;
            }
            const double f = c.fetch.empty() ? -1 : median(c.fetch);
            std::printf("| %zu | %d | %s | %.3f | %.3f | %.2f | %s | %.2f | %.0f | %s |\n", c.tiles, c.status,
                        image.c_str(), s, f, f > 0 ? s / f : 0,
                        c.render.empty() ? "-" : std::to_string(median(c.render)).substr(0, 5).c_str(), median(c.curl),
                        medianKb(c.peakKb) / 1024.0,
                        c.renderPeakKb.empty() ? "-" : std::to_string(medianKb(c.renderPeakKb) / 1024).c_str());
        }
        std::printf("\ntargets: capture / fetch-only at most 1.2 (64 and 400 tiles); an image too large answers 5 "
                    "within 50 ms\n");
        for (const CaptureRow& c : captureRows) {
            const double s = median(c.seconds);
            if (c.status == kCaptureOk) {
                const double ratio = c.fetch.empty() ? 0 : s / median(c.fetch);
                std::printf("  %4zu tiles: ratio %.2f %s\n", c.tiles, ratio, ratio > 0 && ratio <= 1.2 ? "(met)" : "(MISSED)");
            } else {
                std::printf("  %4zu tiles: answer %d in %.1f ms %s\n", c.tiles, c.status, s * 1000,
                            c.status == kCaptureRenderFailed && s < 0.05 ? "(met)" : "(MISSED)");
            }
        }
    }
    return 0;
}
