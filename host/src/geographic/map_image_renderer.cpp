#include "map_image_renderer.h"

#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

#include "draxel/image_services.h"
#include "cairo_pixels.h"
#include "renderer.h"

namespace draxel_host {

static_assert(std::endian::native == std::endian::little, "pixels in B, G, R, A order are Cairo's ARGB words");

namespace {

// A band is worth a thread of its own from this many rows. The caller waits meanwhile, so
// every core may draw, up to a limit beyond which the memory bandwidth is what is shared.
constexpr unsigned kMinBandRows = 64;
constexpr unsigned kMaxThreads = 16;

std::atomic<unsigned> g_threads{0};

unsigned bandCount(unsigned height) {
    unsigned threads = g_threads.load(std::memory_order_relaxed);
    if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
    return std::clamp(height / kMinBandRows, 1u, threads);
}

// Cairo's colours are premultiplied; images are not. Opaque pixels (all of a band that tiles
// cover) are passed over two at a time.
void unpremultiply(KvGiPixelBGRA32* pixels, size_t count) {
    constexpr uint64_t kOpaque = 0xFF000000FF000000ull;
    for (size_t i = 0; i < count; i += 2) {
        if (i + 1 < count) {
            uint64_t pair;
            std::memcpy(&pair, pixels + i, sizeof pair);
            if ((pair & kOpaque) == kOpaque) continue;
        }
        for (size_t k = i; k < std::min(i + 2, count); ++k) {
            KvGiPixelBGRA32& p = pixels[k];
            if (p.a == 0 || p.a == 255) continue;
            uint32_t word;
            std::memcpy(&word, &p, sizeof word);
            p = straightPixel(word);
        }
    }
}

// One band of rows [top, bottom) of the image: a Cairo surface of the whole image over the
// shared pixels, clipped to the band's rows. The view's device pixels stay where they are, so
// every image keeps the single thread's mapping (a surface of the band alone, moved up, rounds
// the mappings differently, and nearest sampling then takes the next source pixel wherever it
// falls near an edge of one); only where it falls within a rounding step of an edge can the
// clip, by starting a run elsewhere along a row, do the same. Each band has its own context and
// draw state; the drawables are only read.
bool renderBand(const std::vector<KvGiDrawable*>& drawables, const ViewProjection& projection, KvGiPixelBGRA32* pixels,
                unsigned width, unsigned height, unsigned top, unsigned bottom) {
    KvGiPixelBGRA32* first = pixels + size_t(width) * top;
    const size_t count = size_t(width) * (bottom - top);
    // Transparent to begin with; zeroed here so that the band's thread faults its own pages in.
    std::memset(static_cast<void*>(first), 0, count * sizeof(KvGiPixelBGRA32));
    const int stride = int(width * sizeof(KvGiPixelBGRA32));
    cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels),
                                                                   CAIRO_FORMAT_ARGB32, int(width), int(height), stride);
    cairo_t* cr = cairo_create(surface);
    const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS && cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    if (ok) {
        cairo_rectangle(cr, 0, top, width, bottom - top);
        cairo_clip(cr);
        SceneRenderer renderer(cr, projection, SceneInfo{});
        for (KvGiDrawable* d : drawables) renderer.drawDrawable(d);
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    if (ok) unpremultiply(first, count);
    return ok;
}

}  // namespace

bool renderTopViewImage(const std::vector<KvGiDrawable*>& drawables, const KvGePoint3d& minPoint,
                        const KvGePoint3d& maxPoint, unsigned width, unsigned height, KvGiImageBGRA32& image) {
    if (width == 0 || height == 0 || width > KvMvIntImgServices::kMaxDimension || height > KvMvIntImgServices::kMaxDimension)
        return false;
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, int(width));
    if (stride != int(width * sizeof(KvGiPixelBGRA32))) return false;
    const size_t count = size_t(width) * height;
    // The image's own pixels are Cairo's canvas: a pixel in B, G, R, A byte order is one
    // native-endian ARGB word. One buffer, however large the map, taken raw (the pixels have
    // nothing to destroy, so delete[] frees it): each band zeroes its own rows.
    auto* pixels = static_cast<KvGiPixelBGRA32*>(::operator new[](count * sizeof(KvGiPixelBGRA32), std::nothrow));
    if (!pixels) return false;
    const ViewProjection projection = ViewProjection::topView(minPoint, maxPoint, int(width), int(height));
    // The tolerance is the host's per thread: each band draws under the caller's.
    const KvGeTol tolerance = gTol;
    const unsigned bands = bandCount(height);
    auto bandTop = [&](unsigned band) { return unsigned(uint64_t(height) * band / bands); };
    std::vector<char> done(bands, 0);
    auto draw = [&](unsigned band) {
        gTol = tolerance;
        done[band] = renderBand(drawables, projection, pixels, width, height, bandTop(band), bandTop(band + 1));
    };
    std::vector<std::thread> threads;
    threads.reserve(bands);
    for (unsigned band = 1; band < bands; ++band) {
        try {
            threads.emplace_back(draw, band);
        } catch (const std::system_error&) {
            // No thread to be had: this one draws the band.
            draw(band);
        }
    }
    draw(0);
    for (std::thread& t : threads) t.join();
    if (std::find(done.begin(), done.end(), 0) != done.end()) {
        delete[] pixels;
        return false;
    }
    image = KvGiImageBGRA32(pixels, width, height);
    return true;
}

void setMapImageRenderThreads(unsigned threads) { g_threads.store(threads, std::memory_order_relaxed); }

}  // namespace draxel_host
