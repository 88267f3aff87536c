#pragma once
// Plain host image structs. A KvGiImageBGRA32 does not own its pixels.

#include <cstddef>
#include <cstdint>
#include <new>

#include "draxel/kv_core.h"

struct KvGiPixelBGRA32 {
    uint8_t b = 0, g = 0, r = 0, a = 0;

    // Pixel arrays are large and written whole at once: a large one gets its memory faulted in
    // one call instead of one page fault at a time, and a tile-sized one may be an array
    // released earlier. new[] and delete[] pair as for any type.
    DRAXEL_API static void* operator new[](size_t bytes);
    DRAXEL_API static void* operator new[](size_t bytes, const std::nothrow_t&) noexcept;
    DRAXEL_API static void operator delete[](void* pixels) noexcept;
    DRAXEL_API static void operator delete[](void* pixels, const std::nothrow_t&) noexcept;
    // An array whose pixels are not set, for a writer that sets every one (a decoder); freed
    // with delete[]. Null when there is no memory.
    DRAXEL_API static KvGiPixelBGRA32* allocateUninitialised(size_t count) noexcept;
};

struct KvGiImageBGRA32 {
    KvGiPixelBGRA32* pixels = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    KvGiImageBGRA32() = default;
    KvGiImageBGRA32(KvGiPixelBGRA32* p, uint32_t w, uint32_t h) : pixels(p), width(w), height(h) {}
    KvGiPixelBGRA32* image() const { return pixels; }
};
