#pragma once
// The host's image services: decoding JPEG and PNG bytes into host images and converting them
// to the plain BGRA32 image the module draws. Every operation may be called on any thread at
// once (tile workers decode in parallel); corrupt or oversized input fails cleanly.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "draxel/gi_image.h"
#include "draxel/kv_core.h"

// Channels of a host image's pixels, 8 bits each.
// The low byte is the number of channels; kBgra is the display order the decoders fill directly.
enum class KvGiDataModel : int { kGray = 1, kRgb = 3, kRgba = 4, kBgra = 0x104 };
enum class KvGiPixelType : int { kUInt8 = 0 };

// Encoded-image formats the services read.
enum KvGiImageFormat : int { kGiFormatUnknown = 0, kGiFormatJpeg = 1, kGiFormatPng = 2 };

// A decoded image: rows top to bottom, pixels packed, straight (not premultiplied) alpha.
class DRAXEL_API KvGiPixlaImage {
public:
    // Pixels all zero.
    KvGiPixlaImage(uint32_t width, uint32_t height, KvGiDataModel model, KvGiPixelType type = KvGiPixelType::kUInt8);
    // Pixels left unset, for a decoder that writes every one of them.
    struct Uninitialised {};
    KvGiPixlaImage(uint32_t width, uint32_t height, KvGiDataModel model, Uninitialised);

    uint32_t width() const { return m_width; }
    uint32_t height() const { return m_height; }
    KvGiDataModel dataModel() const { return m_model; }
    KvGiPixelType pixelType() const { return m_type; }
    unsigned channels() const { return static_cast<unsigned>(m_model) & 0xFFu; }
    size_t rowBytes() const { return size_t(m_width) * channels(); }
    uint8_t* row(uint32_t y) { return m_pixels.get() + y * rowBytes(); }
    const uint8_t* row(uint32_t y) const { return m_pixels.get() + y * rowBytes(); }

    // Copies source with its top-left corner at (x, y), clipped to this image; false when the
    // data models or pixel types differ.
    bool paste(const KvGiPixlaImage& source, uint32_t x, uint32_t y);

private:
    uint32_t m_width, m_height;
    KvGiDataModel m_model;
    KvGiPixelType m_type;
    std::unique_ptr<uint8_t[]> m_pixels;
};

class DRAXEL_API KvMvIntImgServices {
public:
    // Larger images are refused rather than decoded: no tile or logo comes near this.
    static constexpr uint32_t kMaxDimension = 8192;

    // Null for corrupt, truncated, unsupported or oversized input. Free with freeImage.
    KvGiPixlaImage* decode(const void* bytes, size_t size, int format) const;
    // The same, but an image wider than maxWidth or higher than maxHeight is refused from its
    // header, before any pixel memory is taken.
    KvGiPixlaImage* decode(const void* bytes, size_t size, int format, uint32_t maxWidth, uint32_t maxHeight) const;
    // Decodes straight into a new BGRA32 pixel array that out takes (the caller frees it with
    // delete[]; gray and RGB pixels get alpha 255), with no host image in between. An image
    // wider than maxWidth or higher than maxHeight (or above kMaxDimension) is refused from its
    // header, before any pixel memory is taken. False, with out untouched, for corrupt,
    // truncated, unsupported or oversized input.
    bool decodeBGRA32(const void* bytes, size_t size, int format, uint32_t maxWidth, uint32_t maxHeight,
                      KvGiImageBGRA32& out) const;
    // A zeroed image; null for dimensions of 0 or above the limit.
    KvGiPixlaImage* createImage(uint32_t width, uint32_t height, KvGiDataModel model,
                                KvGiPixelType type = KvGiPixelType::kUInt8) const;
    void freeImage(KvGiPixlaImage* image) const;
};

// The process's image services.
DRAXEL_API KvMvIntImgServices* getMvIntImgServices();

// Fills out with a new pixel array (owned by the caller, freed with delete[]) holding the
// image in B, G, R, A order; gray and RGB pixels get alpha 255. False, with out untouched, when
// the array cannot be made.
DRAXEL_API bool kvgiPixlaImageToKvGiImageBGRA32(const KvGiPixlaImage& source, KvGiImageBGRA32& out);
