#include "map_image_renderer.h"

#include <cairo.h>

#include <algorithm>
#include <bit>
#include <new>

#include "draxel/image_services.h"
#include "renderer.h"

namespace draxel_host {

static_assert(std::endian::native == std::endian::little, "pixels in B, G, R, A order are Cairo's ARGB words");

bool renderTopViewImage(const std::vector<KvGiDrawable*>& drawables, const KvGePoint3d& minPoint,
                        const KvGePoint3d& maxPoint, unsigned width, unsigned height, KvGiImageBGRA32& image) {
    if (width == 0 || height == 0 || width > KvMvIntImgServices::kMaxDimension || height > KvMvIntImgServices::kMaxDimension)
        return false;
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, int(width));
    if (stride != int(width * sizeof(KvGiPixelBGRA32))) return false;
    const size_t count = size_t(width) * height;
    auto* pixels = new (std::nothrow) KvGiPixelBGRA32[count];
    if (!pixels) return false;
    // The image's own pixels (all transparent) are Cairo's canvas: a pixel in B, G, R, A byte
    // order is one native-endian ARGB word. One buffer, however large the map.
    auto* data = reinterpret_cast<unsigned char*>(pixels);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, int(width), int(height), stride);
    cairo_t* cr = cairo_create(surface);
    const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS && cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    if (ok) {
        SceneRenderer renderer(cr, ViewProjection::topView(minPoint, maxPoint, int(width), int(height)), SceneInfo{});
        for (KvGiDrawable* d : drawables) renderer.drawDrawable(d);
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    if (!ok) {
        delete[] pixels;
        return false;
    }
    // Cairo's colours are premultiplied; images are not.
    for (size_t i = 0; i < count; ++i) {
        KvGiPixelBGRA32& p = pixels[i];
        const uint32_t a = p.a;
        if (a == 0 || a == 255) continue;
        auto undo = [a](uint8_t c) { return uint8_t(std::min<uint32_t>(255, (uint32_t(c) * 255 + a / 2) / a)); };
        p.r = undo(p.r);
        p.g = undo(p.g);
        p.b = undo(p.b);
    }
    image = KvGiImageBGRA32(pixels, width, height);
    return true;
}

}  // namespace draxel_host
