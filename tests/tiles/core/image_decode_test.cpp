// The host image services' decode straight into a BGRA32 pixel array, which the tile pipeline
// uses: the same pixels as a decode followed by a conversion, for every kind of tile image, and
// the size limits read from the header.

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstring>
#include <string>
#include <vector>

#include "draxel/image_services.h"
#include "support/tile_pipeline_env.h"

namespace {

std::string colourJpeg(int width, int height) {
    std::vector<unsigned char> rgb(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &rgb[(size_t(y) * width + x) * 3];
            p[0] = static_cast<unsigned char>(x * 7), p[1] = static_cast<unsigned char>(y * 5), p[2] = 90;
        }
    tjhandle tj = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    std::string jpeg;
    if (tj && tjCompress2(tj, rgb.data(), width, 0, height, TJPF_RGB, &out, &size, TJSAMP_420, 90, 0) == 0)
        jpeg.assign(reinterpret_cast<char*>(out), size);
    tjFree(out);
    if (tj) tjDestroy(tj);
    return jpeg;
}

// A PNG with transparent and half-transparent pixels: alpha must come through unchanged.
std::string translucentPng() {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 5, 3);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgba(cr, 0.2, 0.6, 1.0, 0.5);
    cairo_rectangle(cr, 0, 0, 3, 3);
    cairo_fill(cr);
    cairo_destroy(cr);
    std::string png;
    cairo_surface_write_to_png_stream(
        s,
        [](void* closure, const unsigned char* bytes, unsigned int length) {
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(bytes), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &png);
    cairo_surface_destroy(s);
    return png;
}

TEST(ImageDecodeBGRA32, GivesThePixelsOfADecodeAndConversion) {
    KvMvIntImgServices* services = getMvIntImgServices();
    const struct {
        const char* what;
        std::string bytes;
        int format;
    } cases[] = {
        {"gray JPEG", tilepipeline::jfifJpeg(), kGiFormatJpeg},
        {"colour JPEG", colourJpeg(37, 21), kGiFormatJpeg},
        {"translucent PNG", translucentPng(), kGiFormatPng},
        {"opaque PNG", tilepipeline::patternPng(16, 9), kGiFormatPng},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KvGiPixlaImage* decoded = services->decode(c.bytes.data(), c.bytes.size(), c.format);
        ASSERT_NE(decoded, nullptr);
        KvGiImageBGRA32 expected;
        ASSERT_TRUE(kvgiPixlaImageToKvGiImageBGRA32(*decoded, expected));
        services->freeImage(decoded);

        KvGiImageBGRA32 direct;
        ASSERT_TRUE(services->decodeBGRA32(c.bytes.data(), c.bytes.size(), c.format, 64, 64, direct));
        EXPECT_EQ(direct.width, expected.width);
        EXPECT_EQ(direct.height, expected.height);
        EXPECT_EQ(std::memcmp(direct.pixels, expected.pixels, size_t(expected.width) * expected.height * 4), 0);
        delete[] direct.pixels;
        delete[] expected.pixels;
    }
}

TEST(ImageDecodeBGRA32, RefusesFromTheHeaderWhatExceedsTheLimits) {
    KvMvIntImgServices* services = getMvIntImgServices();
    const std::string jpeg = colourJpeg(40, 30);
    const std::string png = tilepipeline::patternPng(40, 30);
    const struct {
        const std::string& bytes;
        int format;
        uint32_t maxWidth, maxHeight;
        bool decodes;
    } cases[] = {
        {jpeg, kGiFormatJpeg, 40, 30, true},  {jpeg, kGiFormatJpeg, 39, 30, false},
        {jpeg, kGiFormatJpeg, 40, 29, false}, {png, kGiFormatPng, 40, 30, true},
        {png, kGiFormatPng, 39, 100, false},  {png, kGiFormatPng, 100, 29, false},
        {png, kGiFormatJpeg, 100, 100, false}, {png, 99, 100, 100, false},
    };
    int index = 0;
    for (const auto& c : cases) {
        KvGiImageBGRA32 out;
        EXPECT_EQ(services->decodeBGRA32(c.bytes.data(), c.bytes.size(), c.format, c.maxWidth, c.maxHeight, out),
                  c.decodes)
            << "case " << index;
        EXPECT_EQ(out.pixels != nullptr, c.decodes) << "case " << index;
        delete[] out.pixels;
        ++index;
    }
    // Cut short after a sound header: refused too, and nothing is left to free.
    KvGiImageBGRA32 out;
    EXPECT_FALSE(services->decodeBGRA32(jpeg.data(), jpeg.size() / 2, kGiFormatJpeg, 100, 100, out));
    EXPECT_EQ(out.pixels, nullptr);
    // Nor does the failure stay with the thread: its next JPEGs decode, either way in.
    EXPECT_TRUE(services->decodeBGRA32(jpeg.data(), jpeg.size(), kGiFormatJpeg, 100, 100, out));
    delete[] out.pixels;
    out = {};
    KvGiPixlaImage* again = services->decode(jpeg.data(), jpeg.size(), kGiFormatJpeg);
    EXPECT_NE(again, nullptr);
    services->freeImage(again);
    EXPECT_FALSE(services->decodeBGRA32(nullptr, 10, kGiFormatPng, 100, 100, out));
}

// Tile-sized arrays are handed out again once released, from slabs and from what was given
// back: however they come, two arrays in use never share memory, and every size pairs with
// delete[].
TEST(PixelArrays, ArraysInUseNeverOverlapWhetherFreshOrGivenBack) {
    struct Held {
        KvGiPixelBGRA32* pixels;
        size_t count;
        uint8_t mark;
    };
    // 256- and 512-pixel tiles, an odd size, one too small and one too large to be kept.
    const size_t sizes[] = {256 * 256, 512 * 512, 300 * 200, 100 * 100, 1200 * 1200};
    std::vector<Held> held;
    uint8_t mark = 0;
    auto take = [&](size_t count, bool uninitialised) {
        KvGiPixelBGRA32* pixels = uninitialised ? KvGiPixelBGRA32::allocateUninitialised(count)
                                                : new KvGiPixelBGRA32[count];
        ASSERT_NE(pixels, nullptr);
        if (!uninitialised) {
            EXPECT_EQ(pixels[count - 1].a, 0) << "new[] still clears its pixels";
        }
        ++mark;
        for (size_t i = 0; i < count; ++i) pixels[i] = {mark, uint8_t(i), 7, 255};
        held.push_back({pixels, count, mark});
    };
    auto intact = [&] {
        for (const Held& h : held)
            for (size_t i = 0; i < h.count; i += 97)
                if (h.pixels[i].b != h.mark || h.pixels[i].g != uint8_t(i)) return false;
        return true;
    };
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 24; ++i) take(sizes[i % 5], i % 2 == 0);
        ASSERT_TRUE(intact()) << "round " << round;
        // Every other one back, then as many again: these may be the ones just released.
        std::vector<Held> kept;
        for (size_t i = 0; i < held.size(); ++i) {
            if (i % 2) {
                delete[] held[i].pixels;
            } else {
                kept.push_back(held[i]);
            }
        }
        held.swap(kept);
        for (int i = 0; i < 12; ++i) take(sizes[i % 5], i % 2 == 1);
        ASSERT_TRUE(intact()) << "round " << round;
    }
    for (const Held& h : held) delete[] h.pixels;
    EXPECT_EQ(KvGiPixelBGRA32::allocateUninitialised(0), nullptr);
}

}  // namespace
