// Memory of host pixel arrays. A decoded tile or a rendered viewport is hundreds of kilobytes of
// fresh memory written in one pass; faulting it page by page costs more than the decoding that
// fills it. Tile-sized arrays therefore come from a bounded store of released arrays, or from
// slabs whose memory is populated in one call (in huge pages where the system has them); other
// large arrays are populated in one call before they are constructed.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#include "draxel/gi_image.h"

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

// Under AddressSanitizer (as g++ and clang each say it) arrays stay visible to the checker.
#if defined(__SANITIZE_ADDRESS__)
#define PIXEL_MEMORY_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PIXEL_MEMORY_CHECKED 1
#endif
#endif
#ifndef PIXEL_MEMORY_CHECKED
#define PIXEL_MEMORY_CHECKED 0
#endif
#if PIXEL_MEMORY_CHECKED
#include <sanitizer/asan_interface.h>
#endif

namespace {

// Below this the few page faults cost less than the call.
constexpr size_t kPopulateFrom = 64 * 1024;
// Arrays from a 128 x 128 tile to a 1024 x 1024 one are kept for reuse.
constexpr size_t kStoreFrom = 64 * 1024;
constexpr size_t kStoreTo = 4 * 1024 * 1024;
// What released arrays may hold at most: a live map's worth of tiles.
constexpr size_t kStoreBytes = 32 * 1024 * 1024;
// One huge page: a slab is mapped aligned to it so that the system can back it with one.
[[maybe_unused]] constexpr size_t kSlabBytes = 2 * 1024 * 1024;

size_t pageSize() {
    static const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    return page;
}

void populate(void* block, size_t bytes) {
    if (!block || bytes < kPopulateFrom) return;
    const uintptr_t page = pageSize();
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(page - 1);
    // Only the whole pages inside the block; a kernel without the advice (before 5.14) answers
    // an error, and the pages are then faulted as they are written, as before.
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
}

// Tile-sized arrays by size class (a whole number of pages). Arrays in use are known by their
// address; the key is kept disguised so that the leak checker still sees an array nobody holds
// as lost.
class PixelStore {
public:
    static PixelStore& get() {
        // Never destroyed: arrays may be released while the process exits.
        static PixelStore* store = new PixelStore();
        return *store;
    }

    static bool stores(size_t bytes) { return bytes >= kStoreFrom && bytes <= kStoreTo; }

    void* take(size_t bytes) {
        const size_t size = roundUp(bytes);
        void* block = released(size);
        if (!block) {
            // One slab is mapped at a time: threads that run out together then share the one
            // slab instead of each mapping and populating its own, which would hold the
            // process's memory map lock, and stall every thread's page faults, for longer.
            std::lock_guard<std::mutex> mapping(m_mapLock);
            block = released(size);
            if (!block) block = fresh(size);
        }
        if (!block) return nullptr;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            try {
                m_inUse.emplace(disguise(block), size);
            } catch (...) {
                // Untracked it could not be given back: it is unmapped at once instead.
                unmap(block, size);
                return nullptr;
            }
        }
#if PIXEL_MEMORY_CHECKED
        // Past the asked size stays out of bounds, as in any other array.
        ASAN_UNPOISON_MEMORY_REGION(block, bytes);
        ASAN_POISON_MEMORY_REGION(static_cast<char*>(block) + bytes, size - bytes);
#endif
        return block;
    }

    // False when the array is not one of the store's.
    bool give(void* block) {
        size_t size = 0;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            auto found = m_inUse.find(disguise(block));
            if (found == m_inUse.end()) return false;
            size = found->second;
            m_inUse.erase(found);
            if (m_held + size <= kStoreBytes && keep(block, size)) return true;
        }
        unmap(block, size);
        return true;
    }

private:
    // A released array of the size class, or null.
    void* released(size_t size) {
        std::lock_guard<std::mutex> guard(m_lock);
        auto found = m_released.find(size);
        if (found == m_released.end() || found->second.empty()) return nullptr;
        void* block = found->second.back();
        found->second.pop_back();
        m_held -= size;
        return block;
    }

    static size_t roundUp(size_t bytes) { return (bytes + pageSize() - 1) & ~(pageSize() - 1); }
    static uintptr_t disguise(void* block) { return ~reinterpret_cast<uintptr_t>(block); }

    // Under the lock.
    bool keep(void* block, size_t size) {
        try {
            m_released[size].push_back(block);
        } catch (...) {
            return false;
        }
        m_held += size;
#if PIXEL_MEMORY_CHECKED
        // A released array read or written through a stale pointer is caught.
        ASAN_POISON_MEMORY_REGION(block, size);
#endif
        return true;
    }

#if PIXEL_MEMORY_CHECKED
    // The checked build allocates each array on its own, so that the checker sees it.
    void* fresh(size_t size) { return ::operator new(size, std::nothrow); }
    static void unmap(void* block, size_t) { ::operator delete(block); }
#else
    // The first array of a new slab; the others are kept for the next takes while the store
    // has room for them.
    void* fresh(size_t size) {
        size_t count = 0;
        char* slab = mapSlab(size, count);
        if (!slab) return nullptr;
        std::lock_guard<std::mutex> guard(m_lock);
        keepSlab(slab + size, size, count - 1);
        return slab;
    }

    // As many arrays as one huge page holds, their memory populated in one call.
    static char* mapSlab(size_t size, size_t& count) {
        count = size < kSlabBytes ? kSlabBytes / size : 1;
        const size_t used = size * count;
        const size_t span = used < kSlabBytes ? kSlabBytes : roundUp(used);
        // Twice the span, so that an aligned span lies inside; the rest is given back.
        void* mapped = ::mmap(nullptr, span + kSlabBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) return nullptr;
        const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
        const uintptr_t aligned = (start + kSlabBytes - 1) & ~(kSlabBytes - 1);
        if (aligned > start) ::munmap(mapped, aligned - start);
        const uintptr_t end = start + span + kSlabBytes;
        if (end > aligned + used) ::munmap(reinterpret_cast<void*>(aligned + used), end - (aligned + used));
        auto* slab = reinterpret_cast<char*>(aligned);
        ::madvise(slab, used, MADV_HUGEPAGE);
        ::madvise(slab, used, MADV_POPULATE_WRITE);
        return slab;
    }

    // Under the lock.
    void keepSlab(char* first, size_t size, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            char* block = first + i * size;
            if (m_held + size > kStoreBytes || !keep(block, size)) ::munmap(block, size);
        }
    }

    static void unmap(void* block, size_t size) { ::munmap(block, size); }
#endif

    std::mutex m_lock;
    // Taken before m_lock, never while holding it.
    std::mutex m_mapLock;
    std::unordered_map<uintptr_t, size_t> m_inUse;
    std::unordered_map<size_t, std::vector<void*>> m_released;
    size_t m_held = 0;
};

void* allocatePixels(size_t bytes) noexcept {
    if (PixelStore::stores(bytes)) return PixelStore::get().take(bytes);
    void* block = ::operator new[](bytes, std::nothrow);
    populate(block, bytes);
    return block;
}

void releasePixels(void* pixels) noexcept {
    if (!pixels || PixelStore::get().give(pixels)) return;
    ::operator delete[](pixels);
}

}  // namespace

void* KvGiPixelBGRA32::operator new[](size_t bytes) {
    void* block = allocatePixels(bytes);
    if (!block) throw std::bad_alloc();
    return block;
}

void* KvGiPixelBGRA32::operator new[](size_t bytes, const std::nothrow_t&) noexcept { return allocatePixels(bytes); }

void KvGiPixelBGRA32::operator delete[](void* pixels) noexcept { releasePixels(pixels); }

void KvGiPixelBGRA32::operator delete[](void* pixels, const std::nothrow_t&) noexcept { releasePixels(pixels); }

KvGiPixelBGRA32* KvGiPixelBGRA32::allocateUninitialised(size_t count) noexcept {
    if (count == 0 || count > SIZE_MAX / sizeof(KvGiPixelBGRA32)) return nullptr;
    // The pixels are an aggregate of bytes: the memory holds them as soon as it is there.
    return static_cast<KvGiPixelBGRA32*>(allocatePixels(count * sizeof(KvGiPixelBGRA32)));
}
