// The resource library's icons, drawn as character art: each character of a row is one
// pixel of the palette below, turned into BGRA pixels once on first lookup.

#include <array>
#include <cstdint>

#include "draxel/resource_format.h"

namespace {

constexpr int kSize = 16;

// The status-bar item's icon: a globe.
constexpr const char* kGlobe[kSize] = {
    "................",
    ".....dddddd.....",
    "...ddBBggBBdd...",
    "..dBBBgggBBBBd..",
    "..dBgggggBBwBd..",
    ".dBBBgggBBBBBBd.",
    ".dBBBBggBBBggBd.",
    ".dBBBBBgBBgggBd.",
    ".dBBBBggBBggggd.",
    ".dBBBBgggBBggBd.",
    ".dBBBBBggBBBBBd.",
    "..dBBBBgBBBBBd..",
    "..dBBBBBBBBBBd..",
    "...ddBBBBBBdd...",
    ".....dddddd.....",
    "................",
};

uint32_t colour(char c) {
    switch (c) {
        case 'd': return 0xFF1F3F7Fu;  // outline, dark blue
        case 'B': return 0xFF3F8FDFu;  // sea
        case 'g': return 0xFF3FAF4Fu;  // land
        case 'w': return 0xFFFFFFFFu;  // highlight
        default: return 0x00000000u;   // transparent
    }
}

// 0xAARRGGBB read as a little-endian word lays out B, G, R, A in memory.
struct ArtIcon {
    unsigned id;
    const char* const* rows;
    std::array<uint32_t, kSize * kSize> pixels{};
    KvResIcon icon{};
};

std::array<ArtIcon, 1>& icons() {
    static std::array<ArtIcon, 1> table{{{2587, kGlobe}}};
    // Built in place: each icon points at its own pixels.
    static const bool built = [] {
        for (ArtIcon& i : table) {
            for (int y = 0; y < kSize; ++y)
                for (int x = 0; x < kSize; ++x) i.pixels[y * kSize + x] = colour(i.rows[y][x]);
            i.icon = {kSize, kSize, i.pixels.data()};
        }
        return true;
    }();
    (void)built;
    return table;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const KvResIcon* kvresFindIcon(unsigned id) {
    for (ArtIcon& i : icons())
        if (i.id == id) return &i.icon;
    return nullptr;
}
