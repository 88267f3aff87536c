#pragma once
// One map tile as a host drawable: it owns the tile's image and draws it on the drawing's ground
// plane, stretched over the four corners its quad key gives through the drawing's geographic
// data, clipped by the coordinate-system boundary unless it lies wholly inside. Tiles are made
// and destroyed only by a tile cache and reach their owner (the map manager, or a capture)
// through KvGeoTileOwner. Main thread only.

#include <cstdint>

#include "draxel/db.h"
#include "draxel/ge.h"
#include "draxel/geo_map.h"
#include "draxel/gi_draw.h"
#include "draxel/gi_image.h"
#include "tiles/tile_key.h"
#include "util/gs_transient.h"
#include "util/runtime_classes.h"

class KvDbGeoData;

// What a tile needs of whatever owns it.
class KvGeoTileOwner {
public:
    // The database the tiles belong to.
    virtual KvDbDatabase* database() = 0;
    // What tiles not wholly inside the coordinate-system boundary are clipped with; null for
    // nothing to clip with.
    virtual KvGiClipBoundary* clipBoundary() = 0;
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

    // The corners north-west, north-east, south-east, south-west in drawing coordinates on the
    // ground, lifted by zOffset. False without an owner, geographic data or provider, or when a
    // corner cannot be transformed.
    bool getCornerPoints(KvArray<KvGePoint3d>& corners, double zOffset) const;
    // The corners' box (z offset 0); eInvalidExtents when they cannot be computed.
    Drxl::ErrorStatus getExtents(KvDbExtents& extents) const;

protected:
    uint32_t subSetAttributes(KvGiDrawableTraits* traits) override;
    bool subWorldDraw(KvGiWorldDraw* wd) override;
    void subViewportDraw(KvGiViewportDraw* vd) override;

private:
    bool cornerPoints(const KvDbGeoData& geoData, KvArray<KvGePoint3d>& corners, double zOffset) const;

    KvGiImageBGRA32 m_image;
    KvGeoTileKey m_key;
    KvGeoTileOwner* m_owner;
    bool m_fullyInside = false;
    bool m_capture = false;
};

// How far a tile is drawn off the ground plane so that it lies behind the drawing as seen: 0.1
// metre in drawing units, away from a viewer looking down the view direction (from the scene
// towards the viewer).
double tileZOffset(const KvDbGeoData& geoData, const KvGeVector3d& viewDirection);
