/*
 * Turns JPEG and PNG bytes into pixel buffers, and creates, pastes, converts and frees the images
 * that hold them. The service methods reject empty input and unknown formats, then hand over to a
 * decoder that reads the header, checks the size against the limits, and allocates memory after
 * that. JPEG decoding reuses one TurboJPEG handle per thread and replaces it after a failure,
 * while PNG decoding sets up its state afresh for each call. Failure is reported as null or false,
 * and a decoder frees its half-filled buffer before returning.
 */
#include "draxel/image_services.h"

#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <new>

// The trailing parentheses zero the pixels. Widening width to size_t first keeps the product out
// of 32-bit arithmetic, where 65536 x 65536 would wrap to 0 and give a buffer far too small.
KvGiPixlaImage::KvGiPixlaImage(uint32_t width, uint32_t height, KvGiDataModel model, KvGiPixelType type)
    : m_width(width), m_height(height), m_model(model), m_type(type),
      m_pixels(new uint8_t[size_t(width) * height * channels()]()) {}

// Leaves the pixels indeterminate to spare the decoders a zeroing pass. Whoever uses it must
// overwrite the whole buffer before anything reads it; the decoders below delete the image when a
// decode fails.
KvGiPixlaImage::KvGiPixlaImage(uint32_t width, uint32_t height, KvGiDataModel model, Uninitialised)
    : m_width(width), m_height(height), m_model(model), m_type(KvGiPixelType::kUInt8),
      m_pixels(new uint8_t[size_t(width) * height * channels()]) {}

// False means that the layouts differ. A source that lies partly or wholly outside is cropped and
// still counts as success.
bool KvGiPixlaImage::paste(const KvGiPixlaImage& source, uint32_t x, uint32_t y) {
    if (source.m_model != m_model || source.m_type != m_type) return false;
    // Has to precede the unsigned subtractions below, which would wrap to huge sizes for an x or y
    // beyond the edge.
    if (x >= m_width || y >= m_height) return true;
    // Pasting an image 100 wide at x = 80 into one 120 wide copies min(100, 40) = 40 columns.
    const uint32_t w = std::min(source.m_width, m_width - x);
    const uint32_t h = std::min(source.m_height, m_height - y);
    for (uint32_t r = 0; r < h; ++r)
        std::memcpy(row(y + r) + size_t(x) * channels(), source.row(r), size_t(w) * channels());
    return true;
}

namespace {

// The 64-bit parameters matter for JPEG sizes, which arrive as int: a negative one converts to a
// huge value and is refused here.
bool dimensionsOk(uint64_t w, uint64_t h) {
    return w > 0 && h > 0 && w <= KvMvIntImgServices::kMaxDimension && h <= KvMvIntImgServices::kMaxDimension;
}

// One decompressor per thread, kept for the thread's life: TurboJPEG handles are not shared
// between threads, and making one per tile costs as much as a good part of the decode.
struct JpegDecompressor {
    // Can be null when TurboJPEG fails to start, so both JPEG decoders test it before use.
    tjhandle handle = tjInitDecompress();
    ~JpegDecompressor() {
        if (handle) tjDestroy(handle);
    }
};

// Returns a reference so that a replacement handle is stored in the thread's own slot and found by
// the next call.
JpegDecompressor& threadDecompressorSlot() {
    thread_local JpegDecompressor decompressor;
    return decompressor;
}

// The returned handle is a plain copy and dangles once replaceThreadDecompressor has run; fetch it
// again for the next decode.
tjhandle threadDecompressor() { return threadDecompressorSlot().handle; }

// A failed header or decode (a truncated stream) can leave the handle in a state in which every
// later JPEG on the thread fails: the thread gets a fresh handle instead.
void replaceThreadDecompressor() {
    JpegDecompressor& slot = threadDecompressorSlot();
    if (slot.handle) tjDestroy(slot.handle);
    slot.handle = tjInitDecompress();
}

// The caller's limits can tighten kMaxDimension but not exceed it, since both tests must pass.
bool withinLimits(uint64_t w, uint64_t h, uint32_t maxWidth, uint32_t maxHeight) {
    return dimensionsOk(w, h) && w <= maxWidth && h <= maxHeight;
}

KvGiPixlaImage* decodeJpeg(const void* bytes, size_t size, uint32_t maxWidth, uint32_t maxHeight) {
    // TurboJPEG's errors come back as return values (its own longjmp stays inside the library).
    tjhandle tj = threadDecompressor();
    if (!tj) return nullptr;
    KvGiPixlaImage* image = nullptr;
    int w = 0, h = 0, subsampling = 0, colorspace = 0;
    auto* data = static_cast<const unsigned char*>(bytes);
    // Reads the header alone, so an oversized image is turned away before any pixel memory is
    // allocated for it.
    if (tjDecompressHeader3(tj, data, static_cast<unsigned long>(size), &w, &h, &subsampling, &colorspace) != 0) {
        replaceThreadDecompressor();
    } else if (withinLimits(static_cast<uint64_t>(w), static_cast<uint64_t>(h), maxWidth, maxHeight)) {
        // A gray JPEG keeps its gray data model here, whereas decodeJpegBGRA32 expands it to four
        // channels.
        const bool gray = colorspace == TJCS_GRAY;
        // Colour straight into display order: no conversion pass afterwards.
        image = new (std::nothrow) KvGiPixlaImage(static_cast<uint32_t>(w), static_cast<uint32_t>(h),
                                                  gray ? KvGiDataModel::kGray : KvGiDataModel::kBgra,
                                                  KvGiPixlaImage::Uninitialised{});
        // A warning (a truncated or damaged stream) counts as a failure too: a half-grey tile
        // is worse than a refetch.
        if (image && tjDecompress2(tj, data, static_cast<unsigned long>(size), image->row(0), w,
                                   static_cast<int>(image->rowBytes()), h, gray ? TJPF_GRAY : TJPF_BGRA, 0) != 0) {
            delete image;
            image = nullptr;
            replaceThreadDecompressor();
        }
    }
    return image;
}

KvGiPixlaImage* decodePng(const void* bytes, size_t size, uint32_t maxWidth, uint32_t maxHeight) {
    // The simplified API keeps libpng's setjmp error handling inside the library.
    png_image png;
    // libpng requires the structure to be zeroed and its version set before the read begins.
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes, size)) return nullptr;
    // From here on libpng holds state behind the structure, so each early return has to call
    // png_image_free.
    if (!withinLimits(png.width, png.height, maxWidth, maxHeight)) {
        png_image_free(&png);
        return nullptr;
    }
    // Setting the format after the header is read makes libpng convert palette, gray and 16-bit
    // files alike to 8-bit B, G, R, A.
    png.format = PNG_FORMAT_BGRA;
    // The nothrow form covers the image object alone. Its constructor allocates the pixels with
    // plain new, and the std::bad_alloc that can raise is caught in KvMvIntImgServices::decode.
    auto* image = new (std::nothrow)
        KvGiPixlaImage(png.width, png.height, KvGiDataModel::kBgra, KvGiPixlaImage::Uninitialised{});
    if (!image) {
        png_image_free(&png);
        return nullptr;
    }
    // On success the call releases libpng's state itself, which is why the path below has no
    // png_image_free.
    if (!png_image_finish_read(&png, nullptr, image->row(0), static_cast<png_int_32>(image->rowBytes()), nullptr)) {
        png_image_free(&png);
        delete image;
        return nullptr;
    }
    return image;
}

// Gray and colour JPEGs alike: the library expands gray into display order with alpha 255.
bool decodeJpegBGRA32(const void* bytes, size_t size, uint32_t maxWidth, uint32_t maxHeight, KvGiImageBGRA32& out) {
    tjhandle tj = threadDecompressor();
    if (!tj) return false;
    int w = 0, h = 0, subsampling = 0, colorspace = 0;
    auto* data = static_cast<const unsigned char*>(bytes);
    if (tjDecompressHeader3(tj, data, static_cast<unsigned long>(size), &w, &h, &subsampling, &colorspace) != 0) {
        replaceThreadDecompressor();
        return false;
    }
    if (!withinLimits(static_cast<uint64_t>(w), static_cast<uint64_t>(h), maxWidth, maxHeight)) return false;
    auto* pixels = KvGiPixelBGRA32::allocateUninitialised(size_t(w) * size_t(h));
    if (!pixels) return false;
    // A warning (a truncated or damaged stream) is a failure, as in decode.
    if (tjDecompress2(tj, data, static_cast<unsigned long>(size), &pixels->b, w, w * 4, h, TJPF_BGRA, 0) != 0) {
        delete[] pixels;
        replaceThreadDecompressor();
        return false;
    }
    // Assigned after a complete decode, so a failed call leaves out as it was. The pixel array
    // goes with it and is no longer freed here.
    out = {pixels, static_cast<uint32_t>(w), static_cast<uint32_t>(h)};
    return true;
}

bool decodePngBGRA32(const void* bytes, size_t size, uint32_t maxWidth, uint32_t maxHeight, KvGiImageBGRA32& out) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes, size)) return false;
    if (!withinLimits(png.width, png.height, maxWidth, maxHeight)) {
        png_image_free(&png);
        return false;
    }
    png.format = PNG_FORMAT_BGRA;
    auto* pixels = KvGiPixelBGRA32::allocateUninitialised(size_t(png.width) * png.height);
    if (!pixels) {
        png_image_free(&png);
        return false;
    }
    if (!png_image_finish_read(&png, nullptr, pixels, static_cast<png_int_32>(png.width * 4), nullptr)) {
        png_image_free(&png);
        delete[] pixels;
        return false;
    }
    out = {pixels, png.width, png.height};
    return true;
}

}  // namespace

bool KvMvIntImgServices::decodeBGRA32(const void* bytes, size_t size, int format, uint32_t maxWidth,
                                      uint32_t maxHeight, KvGiImageBGRA32& out) const {
    if (!bytes || size == 0) return false;
    switch (format) {
        case kGiFormatJpeg: return decodeJpegBGRA32(bytes, size, maxWidth, maxHeight, out);
        case kGiFormatPng: return decodePngBGRA32(bytes, size, maxWidth, maxHeight, out);
        default: return false;
    }
}

KvGiPixlaImage* KvMvIntImgServices::decode(const void* bytes, size_t size, int format) const {
    return decode(bytes, size, format, kMaxDimension, kMaxDimension);
}

KvGiPixlaImage* KvMvIntImgServices::decode(const void* bytes, size_t size, int format, uint32_t maxWidth,
                                           uint32_t maxHeight) const {
    if (!bytes || size == 0) return nullptr;
    // Catches a failed pixel allocation inside the KvGiPixlaImage constructor, so running out of
    // memory reads as a failed decode.
    try {
        switch (format) {
            case kGiFormatJpeg: return decodeJpeg(bytes, size, maxWidth, maxHeight);
            case kGiFormatPng: return decodePng(bytes, size, maxWidth, maxHeight);
            default: return nullptr;
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Uses the zeroing constructor, so the new image starts with all bytes 0. A zero or oversized
// dimension gives null.
KvGiPixlaImage* KvMvIntImgServices::createImage(uint32_t width, uint32_t height, KvGiDataModel model,
                                                KvGiPixelType type) const {
    if (!dimensionsOk(width, height)) return nullptr;
    try {
        return new KvGiPixlaImage(width, height, model, type);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void KvMvIntImgServices::freeImage(KvGiPixlaImage* image) const { delete image; }

// The one instance is built on first use, which C++ guarantees happens once even with several
// threads. Callers must not delete the pointer.
KvMvIntImgServices* getMvIntImgServices() {
    static KvMvIntImgServices services;
    return &services;
}

bool kvgiPixlaImageToKvGiImageBGRA32(const KvGiPixlaImage& source, KvGiImageBGRA32& out) {
    const size_t count = size_t(source.width()) * source.height();
    // An image without pixels still gets a one-element array, so a null pointer here means that
    // memory ran out and nothing else.
    auto* pixels = new (std::nothrow) KvGiPixelBGRA32[count ? count : 1];
    if (!pixels) return false;
    if (source.dataModel() == KvGiDataModel::kBgra) {
        // Already in the pixel layout of KvGiPixelBGRA32.
        for (uint32_t y = 0; y < source.height(); ++y)
            std::memcpy(pixels + size_t(y) * source.width(), source.row(y), source.rowBytes());
        out = {pixels, source.width(), source.height()};
        return true;
    }
    // Other layouts are reordered pixel by pixel, and those without alpha become opaque: an RGB
    // pixel 10, 20, 30 is stored as B 30, G 20, R 10, A 255.
    const unsigned channels = source.channels();
    for (uint32_t y = 0; y < source.height(); ++y) {
        const uint8_t* in = source.row(y);
        KvGiPixelBGRA32* dst = pixels + size_t(y) * source.width();
        for (uint32_t x = 0; x < source.width(); ++x, in += channels) {
            switch (source.dataModel()) {
                case KvGiDataModel::kGray: dst[x] = {in[0], in[0], in[0], 255}; break;
                case KvGiDataModel::kRgb: dst[x] = {in[2], in[1], in[0], 255}; break;
                case KvGiDataModel::kRgba: dst[x] = {in[2], in[1], in[0], in[3]}; break;
                case KvGiDataModel::kBgra: dst[x] = {in[0], in[1], in[2], in[3]}; break;
            }
        }
    }
    out = {pixels, source.width(), source.height()};
    return true;
}
