/*
 * Draws an image at a pixel position in a viewport, and renders attribution texts into an image
 * that can be shown that way. The drawable only borrows its pixels, while renderAttributionImage
 * frees and allocates the array of the image it is given. A drawable sharing that array must be
 * handed the new image after a render that changes the size.
 */
#include "livemap/transparent_image.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "draxel/gi_draw.h"
#include "draxel/text.h"

KvGeoTransparentImage::KvGeoTransparentImage(const KvGiImageBGRA32& image, const KvGePoint3d& position)
    : m_image(image), m_position(position) {}

// The pixels are the provider's (logo) or the map manager's (attribution text).
KvGeoTransparentImage::~KvGeoTransparentImage() = default;

bool KvGeoTransparentImage::isPersistent() const { return false; }
KvDbObjectId KvGeoTransparentImage::id() const { return KvDbObjectId(); }
uint32_t KvGeoTransparentImage::subSetAttributes(KvGiDrawableTraits*) { return 0; }
bool KvGeoTransparentImage::subWorldDraw(KvGiWorldDraw*) { return false; }

void KvGeoTransparentImage::subViewportDraw(KvGiViewportDraw* vd) {
    if (!vd || !m_image.pixels || m_image.width == 0 || m_image.height == 0) return;
    KvGiViewportGeometry& geometry = vd->geometry();
    // Makes the position and vectors below count in viewport pixels; the pop at the end must match
    // this push.
    geometry.pushPositionTransform(kKvGiScreenPosition, KvGePoint2d(0, 0));
    // Rows run downward from the position, unscaled.
    geometry.image(m_image, m_position, KvGeVector3d(m_image.width, 0, 0), KvGeVector3d(0, -double(m_image.height), 0),
                   kKvGiTransparency8Bit, kKvGiFilterNearest);
    geometry.popModelTransform();
}

bool renderAttributionImage(const KvArray<KvString>& texts, const KvGeoMapType* mapType, KvGiImageBGRA32& image) {
    KvString text;
    for (const KvString& t : texts) text += t + L" ";
    const KvCmEntityColor colour = mapType && *mapType == kRoad ? KvCmEntityColor(0, 0, 0) : KvCmEntityColor(255, 255, 255);

    KvGiTextExtents extents;
    if (!kvgiMeasureText(text, kAttributionFontPixels, extents)) return true;
    const double w = extents.width, h = extents.height;
    // Rounds up to a multiple of 8: a measured width of 61.2 becomes 62, then (62 + 7) / 8 * 8 =
    // 64.
    const uint32_t width = (uint32_t(std::ceil(w)) + 7) / 8 * 8;
    const uint32_t height = uint32_t(std::ceil(h));
    if (width == 0 || height == 0) return true;

    // The text goes to a scratch buffer first, so a failed draw leaves the caller's image
    // untouched.
    std::vector<KvGiPixelBGRA32> drawn(size_t(width) * height);
    if (!kvgiDrawText(KvGiImageBGRA32(drawn.data(), width, height), text, kAttributionFontPixels, colour, 0, 0, w, h))
        return true;
    // At an unchanged size the array is kept, so pointers to it stay valid.
    if (image.width != width || image.height != height || !image.pixels) {
        delete[] image.pixels;
        image.pixels = new KvGiPixelBGRA32[size_t(width) * height];
        for (size_t i = 0; i < size_t(width) * height; ++i) image.pixels[i] = KvGiPixelBGRA32{0, 0, 0, 0xFF};
        image.width = width;
        image.height = height;
    }
    std::memcpy(image.pixels, drawn.data(), drawn.size() * sizeof(KvGiPixelBGRA32));
    return true;
}
