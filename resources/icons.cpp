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

// The map-image menu's icons: update (two arrows round a map), aerial, road and hybrid maps.
constexpr const char* kUpdate[kSize] = {
    "................",
    ".....dddddd.....",
    "...dd......dd...",
    "..d..........d..",
    "..d...gggg..ddd.",
    ".d...gBBBgg..d..",
    ".d...gBBggg.....",
    ".d...ggggBg.....",
    ".....gggBBg...d.",
    ".....ggBBBg...d.",
    "..d...gggg....d.",
    ".ddd.........d..",
    "..d..........d..",
    "...dd......dd...",
    ".....dddddd.....",
    "................",
};

constexpr const char* kAerial[kSize] = {
    "kkkkkkkkkkkkkkkk",
    "kGGGGggggbbbbGGk",
    "kGGGggggbbbbGGGk",
    "kGGggggbbbbGGGGk",
    "kggggBBBBbGGGGgk",
    "kgggBBBBBBGGGggk",
    "kbbbBBBBBBGGgggk",
    "kbbbbBBBBggggbbk",
    "kGbbbbggggggbbbk",
    "kGGbbbbgggGGbbbk",
    "kGGGbbbbgGGGGbbk",
    "kggGGbbbbGGGGGbk",
    "kgggGGbbbbGGGGGk",
    "kggggGGbbbbGGGGk",
    "kgggggGGbbbbGGGk",
    "kkkkkkkkkkkkkkkk",
};

constexpr const char* kRoad[kSize] = {
    "kkkkkkkkkkkkkkkk",
    "kwwwwwrrwwwwwwwk",
    "kwwwwwrrwwwwwwwk",
    "kwwwwwrrwwwBBBwk",
    "kwwwwwrrwwwBBBwk",
    "krrrrryyrrrrrrrk",
    "krrrrryyrrrrrrrk",
    "kwwwwwrrwwwwwwwk",
    "kwgggwrrwwwwwwwk",
    "kwgggwrrwwwwwwwk",
    "kwgggwrrwwyyyyyk",
    "kwwwwwrrwwywwwwk",
    "kwwwwwrrwwywwwwk",
    "kwwwwwrrwwywwwwk",
    "kwwwwwrrwwywwwwk",
    "kkkkkkkkkkkkkkkk",
};

constexpr const char* kHybrid[kSize] = {
    "kkkkkkkkkkkkkkkk",
    "kGGGGgyygbbbbGGk",
    "kGGGggyybbbbGGGk",
    "kGGggyyybbbbGGGk",
    "kggggyyBBbGGGGgk",
    "kyyyyyyyyyyyyyyk",
    "kbbbByyBBBGGgggk",
    "kbbbbyyBBggggbbk",
    "kGbbbyyggggggbbk",
    "kGGbbyyggyyyyyyk",
    "kGGGbyybgyGGGbbk",
    "kggGGyybbyGGGGbk",
    "kgggGyybbyGGGGGk",
    "kggggyybbyGGGGGk",
    "kgggggyGbybbGGGk",
    "kkkkkkkkkkkkkkkk",
};

uint32_t colour(char c) {
    switch (c) {
        case 'd': return 0xFF1F3F7Fu;  // outline, dark blue
        case 'B': return 0xFF3F8FDFu;  // sea
        case 'g': return 0xFF3FAF4Fu;  // land
        case 'w': return 0xFFFFFFFFu;  // highlight, paper
        case 'G': return 0xFF2F6F2Fu;  // forest
        case 'b': return 0xFF9F7F4Fu;  // fields
        case 'r': return 0xFF8F8F8Fu;  // road
        case 'y': return 0xFFFFCF3Fu;  // main road, road on imagery
        case 'k': return 0xFF202020u;  // frame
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

std::array<ArtIcon, 5>& icons() {
    static std::array<ArtIcon, 5> table{
        {{2587, kGlobe}, {2711, kUpdate}, {2712, kAerial}, {2713, kRoad}, {2714, kHybrid}}};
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
