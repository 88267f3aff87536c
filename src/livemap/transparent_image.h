#pragma once
// The live map's overlays in a viewport's corner: an image drawn in the viewport's pixel space
// (the provider's logo, the attribution text), and the renderer that turns the attribution
// texts into a transparent image. Main thread only.

#include "draxel/ge.h"
#include "draxel/gi.h"
#include "draxel/gi_image.h"
#include "draxel/kv_core.h"
#include "tiles/core/map_type.h"
#include "util/runtime/runtime_classes.h"

class KvGeoTransparentImage : public KvGiDrawable {
public:
    // The run-time class's pseudo-constructor: an empty image, which draws nothing.
    KVGEO_RUNTIME_CLASS_CREATABLE(KvGeoTransparentImage, KvGiDrawable)

    KvGeoTransparentImage() = default;
    // The pixels are shared, not copied; the drawable never frees them.
    KvGeoTransparentImage(const KvGiImageBGRA32& image, const KvGePoint3d& position);
    ~KvGeoTransparentImage() override;

    bool isPersistent() const override;
    KvDbObjectId id() const override;

    const KvGiImageBGRA32& image() const { return m_image; }
    void setImage(const KvGiImageBGRA32& image) { m_image = image; }
    // In the viewport's pixels from its lower-left corner, y upward: where the image's top-left
    // corner goes.
    const KvGePoint3d& position() const { return m_position; }
    void setPosition(const KvGePoint3d& position) { m_position = position; }

protected:
    uint32_t subSetAttributes(KvGiDrawableTraits* traits) override;
    bool subWorldDraw(KvGiWorldDraw* wd) override;
    void subViewportDraw(KvGiViewportDraw* vd) override;

private:
    KvGiImageBGRA32 m_image;
    KvGePoint3d m_position;
};

// The font size of attribution texts, in pixels.
constexpr double kAttributionFontPixels = 12;

// Renders the texts, each followed by a space, on one line in DejaVu Sans, black for a road map
// and white otherwise, centred on a transparent image as wide as the text rounded up to a
// multiple of 8 and as high as the font's line. The image's pixels (one array allocation) are
// the receiver's; an image of another size is freed and replaced. Nothing to draw (no texts, or
// no font) leaves the image as it was. Always true.
bool renderAttributionImage(const KvArray<KvString>& texts, const KvGeoMapType* mapType, KvGiImageBGRA32& image);
