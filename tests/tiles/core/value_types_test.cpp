// Tile value types: quad-key validity and order, tile-key moves, stream growth and copies,
// shared images.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tiles/core/image_wrapper.h"
#include "tiles/core/memory_stream.h"
#include "tiles/core/quad_key.h"
#include "tiles/core/tile_key.h"

namespace {

// Reads the key's text as a std::string, so that the expectations compare and print plain strings
// instead of keys.
std::string str(const KvGeoQuadKey& key) { return static_cast<const std::string&>(key); }

TEST(QuadKey, OnlyValidTextIsKept) {
    struct Case {
        std::string text;
        bool valid;
    } cases[] = {
        {"", false}, {"4", false}, {"01a", false}, {std::string(24, '1'), false},
        {std::string(23, '3'), true}, {"0", true}, {"0123", true}, {" 0", false},
    };
    // A valid key has 1 to 23 digits from 0 to 3. Text that breaks the rule is dropped whole, not
    // cut back to its valid part: "01a" gives an empty key of length 0.
    for (const auto& c : cases) {
        KvGeoQuadKey key(c.text);
        EXPECT_EQ(key.isValid(), c.valid) << c.text;
        EXPECT_EQ(str(key), c.valid ? c.text : std::string()) << c.text;
        EXPECT_EQ(key.length(), c.valid ? c.text.size() : 0u);
    }
}

TEST(QuadKey, ParentAndOrder) {
    // The parent loses the last digit, so a single digit's parent is the empty key, and the empty
    // key's parent is empty again rather than an error.
    EXPECT_EQ(str(KvGeoQuadKey("0123").parentKey()), "012");
    EXPECT_EQ(str(KvGeoQuadKey("0").parentKey()), "");
    EXPECT_EQ(str(KvGeoQuadKey().parentKey()), "");

    // The order is that of the text: a prefix comes before its extensions ("0" before "00"), and
    // both come before "1". Equal keys are not less than each other either way, which ordered
    // containers need to see them as duplicates.
    KvGeoQuadKey a("0"), aa("00"), b("1"), same("1");
    EXPECT_TRUE(a < aa);
    EXPECT_TRUE(aa < b);
    EXPECT_FALSE(b < a);
    EXPECT_FALSE(b < b);
    EXPECT_FALSE(b < same);
    EXPECT_FALSE(same < b);
    EXPECT_EQ(KvGeoQuadKey("0312")[2], '1');
}

TEST(QuadKey, MoveLeavesSourceEmpty) {
    KvGeoQuadKey src("0213");
    KvGeoQuadKey dst(std::move(src));
    EXPECT_EQ(str(dst), "0213");
    // std::string promises only a valid, unspecified value after a move; being empty is a rule of
    // the key type.
    EXPECT_EQ(str(src), "");  // NOLINT(bugprone-use-after-move): a moved-from key is empty
    KvGeoQuadKey other;
    other = std::move(dst);
    EXPECT_EQ(str(other), "0213");
    EXPECT_EQ(str(dst), "");
}

TEST(TileKey, OrderAndMoves) {
    // The map type is compared first: aerial "3" comes before road "0" although its digits are
    // greater. The quad key decides only within one map type.
    EXPECT_TRUE(KvGeoTileKey(kAerial, KvGeoQuadKey("3")) < KvGeoTileKey(kRoad, KvGeoQuadKey("0")));
    EXPECT_FALSE(KvGeoTileKey(kRoad, KvGeoQuadKey("0")) < KvGeoTileKey(kAerial, KvGeoQuadKey("3")));
    EXPECT_TRUE(KvGeoTileKey(kRoad, KvGeoQuadKey("01")) < KvGeoTileKey(kRoad, KvGeoQuadKey("1")));

    KvGeoTileKey src(kHybrid, KvGeoQuadKey("012"));
    KvGeoTileKey moved(std::move(src));
    EXPECT_EQ(moved.mapType, kHybrid);
    EXPECT_EQ(str(moved.quadKey), "012");
    // A moved-from tile key equals a default one, kOff with no digits, so it cannot be mistaken
    // for the tile it held.
    KvGeoTileKey def;
    EXPECT_EQ(src.mapType, kOff);
    EXPECT_EQ(src.mapType, def.mapType);
    EXPECT_EQ(str(src.quadKey), str(def.quadKey));

    KvGeoTileKey assigned;
    assigned = std::move(moved);
    EXPECT_EQ(assigned.mapType, kHybrid);
    EXPECT_EQ(moved.mapType, kOff);
    EXPECT_EQ(str(moved.quadKey), "");
    assigned = std::move(assigned);  // self-move keeps the key
    EXPECT_EQ(str(assigned.quadKey), "012");
}

// Looks at the unused tail, up to the capacity and not the size.
bool zeroFrom(const KvGeoMemoryStream& s, unsigned from) {
    for (unsigned i = from; i < s.getCapacity(); ++i)
        if (s.getData()[i] != 0) return false;
    return true;
}

TEST(MemoryStream, GrowthDoublesAndZeroes) {
    // A capacity of 0 still gets a block. Five bytes then end up in one of 8, the first power of
    // two that holds them.
    KvGeoMemoryStream empty(0);
    ASSERT_NE(empty.getData(), nullptr);
    EXPECT_EQ(empty.appendData("abcde", 5), 5u);
    EXPECT_EQ(empty.getCapacity(), 8u);
    EXPECT_EQ(empty.getSize(), 5u);
    EXPECT_TRUE(zeroFrom(empty, 5));

    KvGeoMemoryStream s;
    EXPECT_EQ(s.getCapacity(), 1024u);
    std::vector<char> bytes(1000, 'x');
    ASSERT_EQ(s.appendData(bytes.data(), 1000), 1000u);
    EXPECT_EQ(s.getCapacity(), 1024u);
    // 1000 + 100 passes 1024, so the block doubles once to 2048, and the 948 bytes behind the data
    // must be zero.
    ASSERT_EQ(s.appendData(bytes.data(), 100), 100u);
    EXPECT_EQ(s.getCapacity(), 2048u);
    EXPECT_EQ(s.getSize(), 1100u);
    EXPECT_TRUE(zeroFrom(s, 1100));

    // Only the size goes back to 0; the block stays for reuse. Bytes beyond the size can therefore
    // be old data, and the size alone tells what is valid.
    s.reset();
    EXPECT_EQ(s.getSize(), 0u);
    EXPECT_EQ(s.getCapacity(), 2048u);
    EXPECT_EQ(s.getData()[0], 'x');  // bytes are kept
}

TEST(MemoryStream, ReadData) {
    KvGeoMemoryStream s(4);
    s.appendData("hello", 5);
    char buf[16] = {};
    // The arguments are buffer, offset and count. An offset at or past the end (5 or 9 of 5 bytes)
    // reads nothing, and a count that is too large is cut to what remains: 10 from offset 2 gives
    // 3.
    EXPECT_EQ(s.readData(buf, 5, 4), 0u);
    EXPECT_EQ(s.readData(buf, 9, 4), 0u);
    EXPECT_EQ(s.readData(buf, 2, 10), 3u);
    EXPECT_EQ(std::string(buf, 3), "llo");
    EXPECT_EQ(s.readData(buf, 0, 2), 2u);
    EXPECT_EQ(std::string(buf, 2), "he");
}

TEST(MemoryStream, GrowthPast32BitsFailsAndKeepsTheStream) {
    KvGeoMemoryStream s(16);
    s.appendData("abc", 3);
    // A count that would carry the size past 4 GiB must not wrap into a small copy. The bytes
    // pointer is never read because the growth is refused first.
    static const char one = 'z';
    // In 32 bits 3 + 4294967294 wraps to 1, which would seem to fit the 16-byte block.
    EXPECT_EQ(s.appendData(&one, UINT32_MAX - 1), 0u);
    EXPECT_EQ(s.getSize(), 3u);
    EXPECT_EQ(s.getCapacity(), 16u);
    EXPECT_EQ(std::string(s.getData(), 3), "abc");
}

TEST(MemoryStream, CopiesNeverShareABlock) {
    KvGeoMemoryStream a(8);
    a.appendData("0123456789", 10);
    {
        KvGeoMemoryStream b(a);  // copy construction
        ASSERT_NE(b.getData(), a.getData());
        EXPECT_EQ(b.getSize(), 10u);
        EXPECT_EQ(b.getCapacity(), a.getCapacity());
        EXPECT_EQ(std::memcmp(b.getData(), a.getData(), 10), 0);
        KvGeoMemoryStream c(2);
        // The target already owns a smaller block, so assignment has to replace it with a deep
        // copy. The self-assignment that follows must not free the block it copies from.
        c = a;
        c = c;
        ASSERT_NE(c.getData(), a.getData());
        EXPECT_EQ(std::string(c.getData(), c.getSize()), "0123456789");
        c.appendData("!", 1);
        EXPECT_EQ(a.getSize(), 10u);
    }  // b and c free their own blocks; a's stays valid (ASan checks both)
    EXPECT_EQ(std::string(a.getData(), a.getSize()), "0123456789");
}

// The caller owns the array and frees it with delete[] unless a wrapper takes it. Blue is seed + i
// modulo 256, so it tells a pixel's place: seed 10 gives 15 at index 5.
KvGiImageBGRA32 makeImage(uint32_t w, uint32_t h, uint8_t seed) {
    auto* px = new KvGiPixelBGRA32[size_t(w) * h];
    for (size_t i = 0; i < size_t(w) * h; ++i) px[i] = {uint8_t(seed + i), 2, 3, 255};
    return {px, w, h};
}

TEST(ImageWrapper, SharingAndRelease) {
    KvGiImageBGRA32 src = makeImage(3, 2, 10);
    KvGeoImageWrapper a(src);  // deep copy
    EXPECT_NE(a.image(), src.pixels);
    EXPECT_EQ(a.image()[5].b, 15);
    delete[] src.pixels;

    KvGeoImageWrapper b(a);
    EXPECT_EQ(b.image(), a.image());
    // Release hands the array to the caller and empties the image that both wrappers share, so a
    // is empty too although only b was asked.
    KvGiImageBGRA32 taken = b.release();
    EXPECT_EQ(taken.width, 3u);
    EXPECT_EQ(taken.height, 2u);
    ASSERT_NE(taken.pixels, nullptr);
    EXPECT_EQ(taken.pixels[0].b, 10);
    for (const auto* w : {&a, &b}) {
        EXPECT_EQ(w->width(), 0u);
        EXPECT_EQ(w->height(), 0u);
        EXPECT_EQ(w->image(), nullptr);
    }
    delete[] taken.pixels;

    KvGiImageBGRA32 moved = makeImage(4, 4, 0);
    KvGiPixelBGRA32* raw = moved.pixels;
    // The two wrappers still share after the release. Moving in takes over the array itself,
    // without a copy, and clears the source so that the pixels have one owner.
    a.setImage(std::move(moved));
    EXPECT_EQ(moved.pixels, nullptr);
    EXPECT_EQ(moved.width, 0u);
    EXPECT_EQ(b.image(), raw);  // seen through every sharer
    a = a;
    EXPECT_EQ(a.width(), 4u);
}

TEST(ImageWrapper, SetImageWithItsOwnPixelsChangesNothing) {
    KvGeoImageWrapper w(makeImage(2, 2, 7));
    // An alias of the wrapper's own array, not a second owner. If setImage freed the old pixels
    // before looking at the new ones, both calls below would leave the wrapper with freed memory.
    KvGiImageBGRA32 own(const_cast<KvGiPixelBGRA32*>(w.image()), w.width(), w.height());
    w.setImage(own);
    ASSERT_EQ(w.image(), own.pixels);
    EXPECT_EQ(w.image()[3].b, 10);
    w.setImage(std::move(own));
    EXPECT_EQ(w.width(), 2u);
    EXPECT_EQ(w.image()[3].b, 10);
    EXPECT_EQ(own.pixels, nullptr);
}

TEST(ImageWrapper, CloneOfNullPixelsIsEmpty) {
    KvGiImageBGRA32 ghost(nullptr, 10, 10);
    // A size without pixels is not carried over: 10 by 10 over null becomes 0 by 0, so no reader
    // of the clone counts on memory that is not there.
    KvGiImageBGRA32 c = cloneImageBGRA32(ghost);
    EXPECT_EQ(c.pixels, nullptr);
    EXPECT_EQ(c.width, 0u);
    EXPECT_EQ(c.height, 0u);
}

TEST(ImageWrapper, CopiesAcrossThreadsFreeOnce) {
    KvGeoImageWrapper shared(makeImage(16, 16, 1));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&shared] {
            // Sharers come and go on four threads at once, so their count must change atomically:
            // a lost increment would free the pixels too early, and a lost decrement would leak
            // them.
            for (int i = 0; i < 10000; ++i) {
                KvGeoImageWrapper copy(shared);
                KvGeoImageWrapper other;
                other = copy;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(shared.width(), 16u);
}

}  // namespace
