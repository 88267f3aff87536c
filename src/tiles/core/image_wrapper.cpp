#include "tiles/core/image_wrapper.h"

#include <algorithm>
#include <new>

KvGiImageBGRA32 cloneImageBGRA32(const KvGiImageBGRA32& source) {
    if (!source.pixels) return {};
    const size_t count = size_t(source.width) * source.height;
    // Every pixel is copied in below.
    auto* pixels = count ? KvGiPixelBGRA32::allocateUninitialised(count) : new (std::nothrow) KvGiPixelBGRA32[1];
    if (!pixels) return {};
    std::copy(source.pixels, source.pixels + count, pixels);
    return {pixels, source.width, source.height};
}

void KvGeoImageWrapper::KvGiImageBGRA32Deleter::operator()(Shared* shared) const {
    delete[] shared->image.pixels;
    shared->image = {};
    delete shared;
}

KvGeoImageWrapper::KvGeoImageWrapper() : m_shared(new Shared) {}

KvGeoImageWrapper::KvGeoImageWrapper(const KvGiImageBGRA32& image) : m_shared(new Shared) {
    m_shared->image = cloneImageBGRA32(image);
}

KvGeoImageWrapper::KvGeoImageWrapper(KvGiImageBGRA32&& image) : m_shared(new Shared) {
    m_shared->image = image;
    image = {};
}

KvGeoImageWrapper::KvGeoImageWrapper(const KvGeoImageWrapper& other) : m_shared(other.m_shared) {
    m_shared->references.fetch_add(1, std::memory_order_relaxed);
}

KvGeoImageWrapper& KvGeoImageWrapper::operator=(const KvGeoImageWrapper& other) {
    // Take the new reference first, so assigning a wrapper to itself keeps the image alive.
    other.m_shared->references.fetch_add(1, std::memory_order_relaxed);
    drop();
    m_shared = other.m_shared;
    return *this;
}

KvGeoImageWrapper::~KvGeoImageWrapper() { drop(); }

void KvGeoImageWrapper::drop() {
    if (m_shared->references.fetch_sub(1, std::memory_order_acq_rel) == 1) KvGiImageBGRA32Deleter()(m_shared);
}

uint32_t KvGeoImageWrapper::width() const { return m_shared->image.width; }
uint32_t KvGeoImageWrapper::height() const { return m_shared->image.height; }
const KvGiPixelBGRA32* KvGeoImageWrapper::image() const { return m_shared->image.pixels; }

KvGiImageBGRA32 KvGeoImageWrapper::release() {
    KvGiImageBGRA32 out = m_shared->image;
    m_shared->image = {};
    return out;
}

void KvGeoImageWrapper::setImage(const KvGiImageBGRA32& image) {
    // Given the shared image's own array there is nothing to do; freeing it first would leave
    // the copy reading freed memory.
    if (image.pixels && image.pixels == m_shared->image.pixels) return;
    KvGiImageBGRA32 copy = cloneImageBGRA32(image);
    delete[] m_shared->image.pixels;
    m_shared->image = copy;
}

void KvGeoImageWrapper::setImage(KvGiImageBGRA32&& image) {
    if (image.pixels && image.pixels == m_shared->image.pixels) {
        // The array is already ours; the given value lets go of it as it would after a take.
        image = {};
        return;
    }
    delete[] m_shared->image.pixels;
    m_shared->image = image;
    image = {};
}
