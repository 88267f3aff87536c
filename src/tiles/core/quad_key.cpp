/*
 * Stores a tile's digits as text and keeps that text either empty or valid. Outside text passes
 * validateKey on construction; copies and moves take over a key that has already passed. Ordering
 * and the step to the parent work on the digits alone.
 */
#include "tiles/core/quad_key.h"

#include <cstring>
#include <utility>

namespace {
// Levels 1 to 23: the deepest level the imagery service serves.
constexpr size_t kMaxLevels = 23;
}  // namespace

KvGeoQuadKey::KvGeoQuadKey() = default;

// Text that fails the check raises no error: the key stays empty, which length() or isValid()
// reveals.
KvGeoQuadKey::KvGeoQuadKey(const std::string& key) {
    if (validateKey(key)) m_key = key;
}

KvGeoQuadKey::KvGeoQuadKey(const KvGeoQuadKey& other) : m_key(other.m_key) {}

// A moved-from string has unspecified contents, so it is cleared to keep the source empty or
// valid.
KvGeoQuadKey::KvGeoQuadKey(KvGeoQuadKey&& other) noexcept : m_key(std::move(other.m_key)) { other.m_key.clear(); }

KvGeoQuadKey& KvGeoQuadKey::operator=(const KvGeoQuadKey& other) {
    if (this != &other) m_key = other.m_key;
    return *this;
}

KvGeoQuadKey& KvGeoQuadKey::operator=(KvGeoQuadKey&& other) noexcept {
    if (this != &other) {
        m_key = std::move(other.m_key);
        other.m_key.clear();
    }
    return *this;
}

KvGeoQuadKey::~KvGeoQuadKey() = default;

KvGeoQuadKey::operator const std::string&() const { return m_key; }

const char& KvGeoQuadKey::operator[](unsigned index) const { return m_key[index]; }

unsigned KvGeoQuadKey::length() const { return static_cast<unsigned>(m_key.size()); }

// Digit order, with a prefix before its extensions: "03" comes before "1", and the parent "12"
// before its child "120".
bool KvGeoQuadKey::operator<(const KvGeoQuadKey& other) const {
    if (this == &other) return false;
    const size_t common = m_key.size() < other.m_key.size() ? m_key.size() : other.m_key.size();
    // memcmp compares as unsigned bytes.
    int c = std::memcmp(m_key.data(), other.m_key.data(), common);
    if (c != 0) return c < 0;
    return m_key.size() < other.m_key.size();
}

// False for an empty key, which stands for no tile.
bool KvGeoQuadKey::isValid() const { return validateKey(m_key); }

KvGeoQuadKey KvGeoQuadKey::parentKey() const {
    if (m_key.size() < 2) return KvGeoQuadKey();
    return KvGeoQuadKey(m_key.substr(0, m_key.size() - 1));
}

bool KvGeoQuadKey::validateKey(std::string key) const {
    // The empty string fails too: its length minus one wraps to the largest value.
    if (key.size() - 1 >= kMaxLevels) return false;
    return key.find_first_not_of("0123") == std::string::npos;
}
