#pragma once
// A shared, reference-counted handle to one decoded BGRA image. The shared record owns the
// pixel array; a change made through one wrapper (release, setImage) is seen by all that share
// it. Only the reference count is atomic: wrappers may be copied and dropped on any thread, but
// changing the image while another thread reads it is not guarded.

#include <atomic>
#include <cstdint>

#include "draxel/gi_image.h"
#include "util/module/export.h"

// A deep copy; a source without pixels gives null, 0, 0 whatever its dimensions.
MAPPIX_EXPORT KvGiImageBGRA32 cloneImageBGRA32(const KvGiImageBGRA32& source);

class MAPPIX_EXPORT KvGeoImageWrapper {
public:
    KvGeoImageWrapper();
    explicit KvGeoImageWrapper(const KvGiImageBGRA32& image);
    explicit KvGeoImageWrapper(KvGiImageBGRA32&& image);
    KvGeoImageWrapper(const KvGeoImageWrapper& other);
    KvGeoImageWrapper& operator=(const KvGeoImageWrapper& other);
    ~KvGeoImageWrapper();

    uint32_t width() const;
    uint32_t height() const;
    const KvGiPixelBGRA32* image() const;
    // Hands the pixel array to the caller and leaves the shared image empty.
    KvGiImageBGRA32 release();
    void setImage(const KvGiImageBGRA32& image);
    void setImage(KvGiImageBGRA32&& image);

private:
    struct Shared {
        KvGiImageBGRA32 image;
        std::atomic<long> references{1};
    };
    struct KvGiImageBGRA32Deleter {
        void operator()(Shared* shared) const;
    };
    void drop();

    Shared* m_shared;
};
