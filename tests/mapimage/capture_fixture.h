#pragma once
// What the capture tests share: regions made of whole tiles around the drawing's design point
// (tests/support), and the owned pixels of rendered images.

#include <gtest/gtest.h>

#include <cstdint>

#include "draxel/gi_image.h"
#include "support/tile_blocks.h"

namespace mapcapture_test {

using testsupport::tileBlock;

struct OwnedImage {
    KvGiImageBGRA32 image;
    OwnedImage() = default;
    OwnedImage(const OwnedImage&) = delete;
    OwnedImage& operator=(const OwnedImage&) = delete;
    ~OwnedImage() { delete[] image.pixels; }
};

}  // namespace mapcapture_test
