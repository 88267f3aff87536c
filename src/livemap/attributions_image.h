#pragma once
// An image drawn on a parallelogram in world space: how a map-image capture carries the
// provider's logo into the picture of its tiles. The pixels are borrowed, never freed here.
// Main thread only.

#include "draxel/ge.h"
#include "draxel/gi.h"
#include "draxel/gi_image.h"
#include "util/runtime/runtime_classes.h"

class KvGeoAttributionsImage : public KvGiDrawable {
public:
    // The run-time class's pseudo-constructor: an empty image, which draws nothing.
    KVGEO_RUNTIME_CLASS_CREATABLE(KvGeoAttributionsImage, KvGiDrawable)

    KvGeoAttributionsImage() = default;
    ~KvGeoAttributionsImage() override;

    bool isPersistent() const override;
    KvDbObjectId id() const override;

    // Pixel row 0 runs from origin along u; the last row lies at origin + v.
    void setImage(const KvGiImageBGRA32& image, const KvGePoint3d& origin, const KvGeVector3d& u,
                  const KvGeVector3d& v);
    const KvGiImageBGRA32& image() const { return m_image; }
    const KvGePoint3d& origin() const { return m_origin; }
    const KvGeVector3d& u() const { return m_u; }
    const KvGeVector3d& v() const { return m_v; }

protected:
    uint32_t subSetAttributes(KvGiDrawableTraits* traits) override;
    bool subWorldDraw(KvGiWorldDraw* wd) override;
    void subViewportDraw(KvGiViewportDraw* vd) override;

private:
    KvGiImageBGRA32 m_image;
    KvGePoint3d m_origin;
    KvGeVector3d m_u;
    KvGeVector3d m_v;
};
