// Memory of host pixel arrays. A decoded tile or a rendered viewport is hundreds of kilobytes of
// fresh memory written in one pass; faulting it page by page costs more than the decoding that
// fills it. A large array is therefore populated in one call before it is constructed.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <new>

#include "draxel/gi_image.h"

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace {

// Below this the few page faults cost less than the call.
constexpr size_t kPopulateFrom = 64 * 1024;

void populate(void* block, size_t bytes) {
    if (!block || bytes < kPopulateFrom) return;
    static const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(page - 1);
    // Only the whole pages inside the block; a kernel without the advice (before 5.14) answers
    // an error, and the pages are then faulted as they are written, as before.
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
}

}  // namespace

void* KvGiPixelBGRA32::operator new[](size_t bytes) {
    void* block = ::operator new[](bytes);
    populate(block, bytes);
    return block;
}

void* KvGiPixelBGRA32::operator new[](size_t bytes, const std::nothrow_t&) noexcept {
    void* block = ::operator new[](bytes, std::nothrow);
    populate(block, bytes);
    return block;
}

void KvGiPixelBGRA32::operator delete[](void* pixels) noexcept { ::operator delete[](pixels); }

void KvGiPixelBGRA32::operator delete[](void* pixels, const std::nothrow_t&) noexcept { ::operator delete[](pixels); }
