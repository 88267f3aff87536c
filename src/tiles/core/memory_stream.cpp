/*
 * Keeps a byte buffer in one zeroed heap block that doubles as appends need room. Bytes below
 * m_size are data; the rest, up to m_capacity, is spare room. A failed allocation throws nothing:
 * construction or copying then leaves a null block with size and capacity 0, and later appends and
 * reads answer 0.
 */
#include "tiles/core/memory_stream.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace {
constexpr unsigned kDefaultCapacity = 1024;
constexpr uint64_t kMaxCapacity = UINT32_MAX;

// calloc(0) may answer null, which would look like a failed allocation.
char* allocateZeroed(unsigned capacity) {
    return static_cast<char*>(std::calloc(capacity ? capacity : 1, 1));
}
}  // namespace

KvGeoMemoryStream::KvGeoMemoryStream() { init(kDefaultCapacity); }

KvGeoMemoryStream::KvGeoMemoryStream(unsigned capacity) { init(capacity); }

KvGeoMemoryStream::KvGeoMemoryStream(const KvGeoMemoryStream& other) { copyFrom(other); }

KvGeoMemoryStream& KvGeoMemoryStream::operator=(const KvGeoMemoryStream& other) {
    if (this != &other) {
        std::free(m_data);
        m_data = nullptr;
        copyFrom(other);
    }
    return *this;
}

KvGeoMemoryStream::~KvGeoMemoryStream() { std::free(m_data); }

void KvGeoMemoryStream::init(unsigned capacity) {
    m_data = allocateZeroed(capacity);
    m_capacity = m_data ? capacity : 0;
    if (!m_data) m_size = 0;
}

// Expects m_data to be null on entry, since the early return leaves it as it is; assignment
// therefore frees and nulls the old block first.
void KvGeoMemoryStream::copyFrom(const KvGeoMemoryStream& other) {
    m_size = 0;
    m_capacity = 0;
    if (!other.m_data) return;
    m_data = allocateZeroed(other.m_capacity);
    if (!m_data) return;
    // The whole capacity is copied, not just the data, so bytes left beyond m_size by a reset go
    // along.
    if (other.m_capacity) std::memcpy(m_data, other.m_data, other.m_capacity);
    m_size = other.m_size;
    m_capacity = other.m_capacity;
}

void KvGeoMemoryStream::swap(KvGeoMemoryStream& other) noexcept {
    std::swap(m_data, other.m_data);
    std::swap(m_size, other.m_size);
    std::swap(m_capacity, other.m_capacity);
}

unsigned KvGeoMemoryStream::appendData(const char* bytes, unsigned count) {
    if (!m_data) return 0;
    if (count == 0) return 0;
    if (!bytes) return 0;
    // Computed in 64 bits: a stream that would pass 4 GiB fails like an allocation failure
    // instead of wrapping to a small block.
    const uint64_t need = uint64_t(m_size) + count;
    if (need > m_capacity) {
        // Capacity 0 starts at 1, as doubling 0 would never end. With 1000 of 1024 bytes used,
        // adding 3000 needs 4000: 2048 is too small, 4096 is taken.
        uint64_t capacity = m_capacity ? uint64_t(m_capacity) * 2 : 1;
        while (need > capacity) capacity *= 2;
        if (capacity > kMaxCapacity) return 0;
        char* grown = static_cast<char*>(std::realloc(m_data, static_cast<size_t>(capacity)));
        // When realloc fails the old block stays valid, and m_data still points to it, so the data
        // held so far survives.
        if (!grown) return 0;
        std::memset(grown + m_capacity, 0, static_cast<size_t>(capacity - m_capacity));
        m_data = grown;
        m_capacity = static_cast<uint32_t>(capacity);
    }
    std::memcpy(m_data + m_size, bytes, count);
    m_size += count;
    return count;
}

unsigned KvGeoMemoryStream::readData(char* destination, unsigned offset, unsigned count) const {
    if (!m_data || offset >= m_size) return 0;
    // Compares with what is left instead of adding offset and count, which could wrap. Size 10,
    // offset 8, count 5 gives 2.
    unsigned n = m_size - offset < count ? m_size - offset : count;
    if (n) std::memcpy(destination, m_data + offset, n);
    return n;
}
