#include "livemap/attributions_image.h"

#include "draxel/gi_draw.h"

// The pixels are borrowed (the provider's logo).
KvGeoAttributionsImage::~KvGeoAttributionsImage() = default;

bool KvGeoAttributionsImage::isPersistent() const { return false; }
KvDbObjectId KvGeoAttributionsImage::id() const { return KvDbObjectId(); }

void KvGeoAttributionsImage::setImage(const KvGiImageBGRA32& image, const KvGePoint3d& origin, const KvGeVector3d& u,
                                      const KvGeVector3d& v) {
    m_image = image;
    m_origin = origin;
    m_u = u;
    m_v = v;
}

uint32_t KvGeoAttributionsImage::subSetAttributes(KvGiDrawableTraits*) { return 0; }

bool KvGeoAttributionsImage::subWorldDraw(KvGiWorldDraw* wd) {
    if (!wd || !m_image.pixels || m_image.width == 0 || m_image.height == 0) return true;
    // A world image's position is its lower-left corner with the height vector up: from
    // origin + v upward by -v puts row 0 at the origin.
    kvgsImageWorld(wd, m_image, m_origin + m_v, m_u, -m_v, kKvGiTransparency8Bit, kKvGiFilterNearest);
    return true;
}

void KvGeoAttributionsImage::subViewportDraw(KvGiViewportDraw*) {}
