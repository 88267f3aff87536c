#pragma once
// A rendered picture: pixels in B, G, R, A order, rows from the top, straight alpha.

#include <cstddef>
#include <vector>

#include "draxel/gi_image.h"

namespace draxel_host {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<KvGiPixelBGRA32> pixels;
    const KvGiPixelBGRA32& at(int x, int y) const { return pixels[size_t(y) * width + x]; }
    KvGiImageBGRA32 image() { return KvGiImageBGRA32(pixels.data(), uint32_t(width), uint32_t(height)); }
};

}  // namespace draxel_host
