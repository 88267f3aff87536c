#pragma once
// Cairo's ARGB32 words hold premultiplied colour; the host's images hold straight colour. The
// one rule both ways, for every place that hands pixels to Cairo or takes them back.

#include <algorithm>
#include <cstdint>

#include "draxel/gi_image.h"

namespace draxel_host {

// The pixel's colour at alpha a (0 to 255), premultiplied, as one native ARGB word.
inline uint32_t premultipliedWord(const KvGiPixelBGRA32& p, uint32_t a) {
    auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
    return (a << 24) | (mul(p.r) << 16) | (mul(p.g) << 8) | mul(p.b);
}
inline uint32_t premultipliedWord(const KvGiPixelBGRA32& p) { return premultipliedWord(p, p.a); }

// A premultiplied ARGB word as a straight pixel; a transparent one is all zero.
inline KvGiPixelBGRA32 straightPixel(uint32_t argb) {
    KvGiPixelBGRA32 p;
    const uint32_t a = argb >> 24;
    p.a = uint8_t(a);
    if (a == 0) return p;
    auto div = [a](uint32_t c) { return uint8_t(std::min<uint32_t>(255, (c * 255 + a / 2) / a)); };
    p.r = div((argb >> 16) & 0xFF);
    p.g = div((argb >> 8) & 0xFF);
    p.b = div(argb & 0xFF);
    return p;
}

}  // namespace draxel_host
