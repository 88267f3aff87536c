#pragma once
// Map-image capture: a four-corner region of the online map, covered with tiles at one level
// of detail, downloaded on a pipeline of the capture's own while the main thread waits (with
// the host's progress meter), rendered with the provider's logo into one image, and stored on
// a map-image object with its attribution texts and boundary. Main thread only.

#include <cstdint>

#include "draxel/db.h"
#include "draxel/ge.h"
#include "draxel/geo_map.h"
#include "draxel/gi.h"
#include "draxel/gi_image.h"
#include "draxel/kv_core.h"
#include "livemap/geo_tile.h"
#include "tiles/core/map_type.h"

enum KvGeoCaptureStatus : int32_t {
    // Image, attributions and boundary stored on the object.
    kCaptureOk = 0,
    // The cover found no start tile, or gave no tile.
    kCaptureNoTiles = 1,
    // More than 2,500 tiles at the level.
    kCaptureTooManyTiles = 2,
    // Fewer tile images arrived than tiles were asked for.
    kCaptureImagesMissing = 3,
    // The region has not exactly 4 corners, or the database no document or no per-document state.
    kCaptureInvalidInput = 4,
    // The image size cannot be computed (or is more than the host's images hold), known from
    // the cover before any download; or the rendering failed.
    kCaptureRenderFailed = 5,
    kCaptureNoProvider = 6,
    // No geographic data object, or it cannot be opened for read.
    kCaptureNoGeoData = 7,
    kCaptureNoMapObject = 8,
    // Any other failure of the tile cover.
    kCaptureCoverFailed = 10,
};

// The largest side of a captured image, in pixels: what the host's images hold.
constexpr uint32_t kMaxMapImageSide = 8192;

// The tiles' owner during one capture: the capture's database.
class KvGeoDefaultTileOwner : public KvGeoTileOwner {
public:
    explicit KvGeoDefaultTileOwner(KvDbDatabase* database) : m_database(database) {}
    KvDbDatabase* database() override { return m_database; }

private:
    KvDbDatabase* m_database;
};

// Region: p0, p1, p2, p3 in drawing coordinates, in order around it. The capture level is
// level + offset clamped into the provider's zoom range. Every failure but a failed rendering
// leaves the object as it was; that one comes after the attribution texts were stored.
KvGeoCaptureStatus captureGeoMapImage(KvDbGeoMap* map, KvDbDatabase* database, const KvArray<KvGePoint3d>& region,
                                      KvGeoMapType mapType, unsigned level, int32_t levelOffset);

// Renders the drawables over the region's box at the density into a new image (whose pixels
// the caller owns); the output image's old pixels are freed first. False without drawables,
// when the size cannot be had, or when the rendering fails.
bool renderMapImage(const KvArray<KvGePoint3d>& region, KvGiImageBGRA32& image, KvGePoint3d& origin,
                    KvGeVector3d& width, KvGeVector3d& height, const KvArray<KvGiDrawable*>& drawables,
                    double pixelsPerUnit);

// A width and height in pixels as whole pixels: a side below one pixel scales both so that the
// smaller becomes 200. False for a side within 0.000001 of zero, a negative or non-finite one,
// a side that truncates to 0, or one above kMaxMapImageSide.
bool mapImagePixelSize(double width, double height, uint32_t& pixelWidth, uint32_t& pixelHeight);
