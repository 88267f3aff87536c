// Any text as a quad key: a key is empty or 1 to 23 digits '0' to '3', exactly the text when
// the text is such a key; its parents, copies, moves and order keep to the same rules.

#include <cstdlib>
#include <string>

#include "tiles/core/quad_key.h"
#include "tiles/core/tile_key.h"

namespace {

bool validText(const std::string& s) {
    if (s.empty() || s.size() > 23) return false;
    for (char c : s)
        if (c < '0' || c > '3') return false;
    return true;
}

void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const KvGeoQuadKey key(text);
    const std::string& digits = key;
    require(validText(text) ? digits == text : digits.empty());
    require(key.isValid() == !digits.empty());
    require(key.length() == digits.size());
    require(!(key < key));

    // Parents lose one digit at a time down to the empty key.
    KvGeoQuadKey parent = key.parentKey();
    unsigned expected = key.length() > 1 ? key.length() - 1 : 0;
    while (parent.length() > 0) {
        require(parent.length() == expected);
        require(parent < key);
        require(static_cast<const std::string&>(key).compare(0, parent.length(), parent) == 0);
        parent = parent.parentKey();
        expected = expected > 1 ? expected - 1 : 0;
    }

    // Two keys from the halves of the text order one way only, and copies and moves keep it.
    const KvGeoQuadKey a(text.substr(0, size / 2));
    const KvGeoQuadKey b(text.substr(size / 2));
    require(!(a < b && b < a));
    if (static_cast<const std::string&>(a) != static_cast<const std::string&>(b)) require((a < b) != (b < a));
    KvGeoQuadKey copy(a);
    KvGeoQuadKey moved(std::move(copy));
    require(static_cast<const std::string&>(moved) == static_cast<const std::string&>(a));
    require(static_cast<const std::string&>(copy).empty());

    // Tile keys order by map type first.
    const KvGeoTileKey first(kAerial, a), second(kAerial, b), road(kRoad, key);
    require(!(first < second && second < first));
    require(first < road && !(road < first));
    return 0;
}
