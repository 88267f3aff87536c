#pragma once
// Plain host image structs. A KvGiImageBGRA32 does not own its pixels.

#include <cstdint>

struct KvGiPixelBGRA32 {
    uint8_t b = 0, g = 0, r = 0, a = 0;
};

struct KvGiImageBGRA32 {
    KvGiPixelBGRA32* pixels = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    KvGiImageBGRA32() = default;
    KvGiImageBGRA32(KvGiPixelBGRA32* p, uint32_t w, uint32_t h) : pixels(p), width(w), height(h) {}
    KvGiPixelBGRA32* image() const { return pixels; }
};
