#pragma once
// One map tile as a host drawable: it owns the tile's image and draws it on the drawing's ground
// plane, stretched over the four corners its quad key gives through the drawing's geographic
// data, clipped by the coordinate-system boundary unless it lies wholly inside. Tiles are made
// and destroyed only by a tile cache and belong to an owner (the map manager, or a capture).
// Whoever covers a region with a tile hands it its corners and clip boundary (and again when
// those change), so drawing it reads nothing but the tile. Main thread only.

#include <cstdint>
#include <memory>

#include "draxel/db.h"
#include "draxel/ge.h"
#include "draxel/geo_map.h"
#include "draxel/gi_draw.h"
#include "draxel/gi_image.h"
#include "tiles/core/tile_key.h"
#include "util/runtime/gs_transient.h"
#include "util/runtime/runtime_classes.h"

class KvDbGeoData;

// Whatever owns a cache's tiles.
class KvGeoTileOwner {
public:
    // The database the tiles belong to.
    virtual KvDbDatabase* database() = 0;
    virtual ~KvGeoTileOwner() = default;
};

class KvGeoTile : public GsTransient {
public:
    // The run-time class's pseudo-constructor: a tile of no key and no owner, which draws
    // nothing.
    KVGEO_RUNTIME_CLASS_CREATABLE(KvGeoTile, KvGiDrawable, KvGeoTileKey(), nullptr)

    KvGeoTile(const KvGeoTileKey& key, KvGeoTileOwner* owner);
    ~KvGeoTile() override;
    KvGeoTile(const KvGeoTile&) = delete;
    KvGeoTile& operator=(const KvGeoTile&) = delete;

    bool isPersistent() const override;
    KvDbObjectId id() const override;

    // Takes the image's pixels (an array allocation), width and height and leaves the source
    // empty; the previous pixels are freed unless they are the same array.
    void setImage(KvGiImageBGRA32& image);
    const KvGiImageBGRA32& image() const { return m_image; }
    bool hasImage() const { return m_image.pixels != nullptr; }
    const KvGeoTileKey& key() const { return m_key; }
    KvGeoTileOwner* owner() const { return m_owner; }

    // All four corners lie inside the coordinate-system boundary: drawn without clipping.
    bool isFullyInside() const { return m_fullyInside; }
    void setFullyInside(bool inside) { m_fullyInside = inside; }
    // Drawn by a map-image capture: nearest-pixel filtering instead of smooth.
    bool isCapture() const { return m_capture; }
    void setCapture(bool capture) { m_capture = capture; }

    // Where the tile lies: its corners north-west, north-east, south-east, south-west on the
    // ground in drawing coordinates (none: it draws nothing), the drawing's horizontal unit
    // scale, what it is clipped with when not fully inside (shared by the tiles placed together;
    // null for nothing), and whether it lies fully inside the boundary.
    void place(const KvArray<KvGePoint3d>& corners, double unitScale, std::shared_ptr<KvGiClipBoundary> clip,
               bool fullyInside);
    bool isPlaced() const { return !m_corners.empty(); }

    // The corners lifted by zOffset; false when the tile has none.
    bool getCornerPoints(KvArray<KvGePoint3d>& corners, double zOffset) const;
    // The corners' box (z offset 0); eInvalidExtents when the tile has none.
    Drxl::ErrorStatus getExtents(KvDbExtents& extents) const;

protected:
    uint32_t subSetAttributes(KvGiDrawableTraits* traits) override;
    bool subWorldDraw(KvGiWorldDraw* wd) override;
    void subViewportDraw(KvGiViewportDraw* vd) override;

private:
    KvGiImageBGRA32 m_image;
    KvGeoTileKey m_key;
    KvGeoTileOwner* m_owner;
    KvArray<KvGePoint3d> m_corners;
    double m_unitScale = 0;
    std::shared_ptr<KvGiClipBoundary> m_clip;
    bool m_fullyInside = false;
    bool m_capture = false;
};

// How far a tile is drawn off the ground plane so that it lies behind the drawing as seen: 0.1
// metre in drawing units, away from a viewer looking down the view direction (from the scene
// towards the viewer).
double tileZOffset(const KvDbGeoData& geoData, const KvGeVector3d& viewDirection);
// The same from the drawing's horizontal unit scale.
double tileZOffset(double unitScale, const KvGeVector3d& viewDirection);
