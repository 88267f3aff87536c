#pragma once
// A growable byte buffer for HTTP bodies and tile bytes. The block comes from the C allocator
// (malloc, realloc, free) so that it can grow in place; bytes that construction or growth add
// are zero.

#include <cstdint>

#include "util/module/export.h"

class MAPPIX_EXPORT KvGeoMemoryStream {
public:
    KvGeoMemoryStream();
    explicit KvGeoMemoryStream(unsigned capacity);
    // Two streams never share a block.
    KvGeoMemoryStream(const KvGeoMemoryStream& other);
    KvGeoMemoryStream& operator=(const KvGeoMemoryStream& other);
    ~KvGeoMemoryStream();

    // Appends count bytes; answers count, or 0 when nothing was appended (no block, or the
    // block cannot grow).
    unsigned appendData(const char* bytes, unsigned count);
    // Copies min(size - offset, count) bytes from offset; 0 when there is no block or the
    // offset is not below the size.
    unsigned readData(char* destination, unsigned offset, unsigned count) const;
    char* getData() { return m_data; }
    const char* getData() const { return m_data; }
    unsigned getSize() const { return m_size; }
    unsigned getCapacity() const { return m_capacity; }
    // Size 0; the block, its capacity and its bytes are kept.
    void reset() { m_size = 0; }
    // Blocks, sizes and capacities change places: a body is handed on without a copy.
    void swap(KvGeoMemoryStream& other) noexcept;

private:
    void init(unsigned capacity);
    void copyFrom(const KvGeoMemoryStream& other);

    char* m_data = nullptr;
    uint32_t m_size = 0;
    uint32_t m_capacity = 0;
};
