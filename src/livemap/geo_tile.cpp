/*
 * Draws one map image over four ground corners, viewport by viewport. The data arrives in two
 * independent steps: setImage hands over the pixels, place the corners, unit scale and clip
 * boundary. subViewportDraw combines them, shifting the corners by tileZOffset for the current
 * view direction. Without corners it returns early; without pixels it issues no image.
 */
#include "livemap/geo_tile.h"

#include <utility>

#include "draxel/ge_line_seg2d.h"
#include "draxel/geo_data.h"

namespace {

// Attribute flags of a tile.
constexpr uint32_t kTileAttributes = 0x8000;
// The point tolerance the clip boundary is popped under.
constexpr double kClipPopTolerance = 1e-6;

}  // namespace

KvGeoTile::KvGeoTile(const KvGeoTileKey& key, KvGeoTileOwner* owner) : m_key(key), m_owner(owner) {}

KvGeoTile::~KvGeoTile() { delete[] m_image.pixels; }

bool KvGeoTile::isPersistent() const { return false; }
KvDbObjectId KvGeoTile::id() const { return KvDbObjectId(); }

void KvGeoTile::setImage(KvGiImageBGRA32& image) {
    // Deleting an array that is handed in again would leave the tile pointing at freed pixels.
    // Emptying the source afterwards leaves the tile as the owner, whose destructor deletes the
    // array.
    if (image.pixels != m_image.pixels) delete[] m_image.pixels;
    m_image = image;
    image = KvGiImageBGRA32();
}

void KvGeoTile::place(const KvArray<KvGePoint3d>& corners, double unitScale, std::shared_ptr<KvGiClipBoundary> clip,
                      bool fullyInside) {
    m_corners = corners;
    m_unitScale = unitScale;
    m_clip = std::move(clip);
    m_fullyInside = fullyInside;
}

bool KvGeoTile::getCornerPoints(KvArray<KvGePoint3d>& corners, double zOffset) const {
    if (m_corners.empty()) return false;
    corners = m_corners;
    for (KvGePoint3d& corner : corners) corner.z += zOffset;
    return true;
}

Drxl::ErrorStatus KvGeoTile::getExtents(KvDbExtents& extents) const {
    KvArray<KvGePoint3d> corners;
    if (!getCornerPoints(corners, 0)) return Drxl::eInvalidExtents;
    // The box is added to, not cleared first, so extents already in it are kept.
    for (const KvGePoint3d& corner : corners) extents.addPoint(corner);
    return Drxl::eOk;
}

uint32_t KvGeoTile::subSetAttributes(KvGiDrawableTraits*) { return kTileAttributes; }

// Nothing in world space, so the host asks for the draw of each viewport.
bool KvGeoTile::subWorldDraw(KvGiWorldDraw*) { return false; }

void KvGeoTile::subViewportDraw(KvGiViewportDraw* vd) {
    KvArray<KvGePoint3d> corners;
    if (!vd || !getCornerPoints(corners, tileZOffset(m_unitScale, vd->viewport().viewDir()))) return;

    KvGiClipBoundary* clip = nullptr;
    if (!m_fullyInside) {
        clip = m_clip.get();
        // A failed push clears the pointer: the image is then drawn unclipped and the pop below is
        // skipped, which keeps pushes and pops paired.
        if (clip && !vd->geometry().pushClipBoundary(clip)) clip = nullptr;
    }
    if (m_image.pixels)
        kvgsImageViewport(vd, m_image, corners, kKvGiTransparencyOff, m_capture ? kKvGiFilterNearest : kKvGiFilterSmooth);
    if (clip) {
        // The tolerance is shared global state, so it is changed for the pop alone and put back
        // right after.
        const KvGeTol saved = KvGeContext::gTol;
        KvGeContext::gTol.equalPoint = kClipPopTolerance;
        vd->geometry().popClipBoundary();
        KvGeContext::gTol = saved;
    }
}

double tileZOffset(const KvDbGeoData& geoData, const KvGeVector3d& viewDirection) {
    return tileZOffset(geoData.horizontalUnitScale(), viewDirection);
}

double tileZOffset(double scale, const KvGeVector3d& viewDirection) {
    double offset = 0.1;
    // A scale of 0.5 gives 0.2 units, negated to -0.2 when the view direction has a positive z. A
    // scale of 0 keeps 0.1 and avoids the division.
    if (scale > KvGeContext::gTol.equalPoint) offset = 0.1 / scale;
    if (KvGeVector3d::kZAxis.dotProduct(viewDirection) > 0) offset = -offset;
    return offset;
}
