// Tiles drawn by the host's renderer as the live map adds them (transients under the drawing):
// a tile with a known image lands on its four ground corners within a pixel, north up with its
// first pixel row along the northern edge, is clipped by the coordinate-system boundary, and
// lies under the drawing's lines; a capture's tiles keep their pixels sharp.

#include <algorithm>
#include <cmath>
#include <vector>

#include "draxel/gi_transient.h"
#include "support/graphics_fixture.h"
#include "live_map_fixture.h"
#include "livemap/tile_cache.h"
#include "livemap/tile_system.h"

using namespace livemap_test;
using namespace graphics_test;
using draxel_testing::Picture;

namespace {

constexpr int kVp = 2;
const KvCmEntityColor kMagenta(255, 0, 255);

using PixelPolygon = std::vector<KvGePoint2d>;

bool insidePolygon(const PixelPolygon& poly, double x, double y) {
    bool inside = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const KvGePoint2d &a = poly[i], &b = poly[j];
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) inside = !inside;
    }
    return inside;
}

double distanceToOutline(const PixelPolygon& poly, double x, double y) {
    double best = 1e300;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const KvGePoint2d &a = poly[j], &b = poly[i];
        const double ex = b.x - a.x, ey = b.y - a.y, len2 = ex * ex + ey * ey;
        const double t = len2 > 0 ? std::clamp(((x - a.x) * ex + (y - a.y) * ey) / len2, 0.0, 1.0) : 0;
        best = std::min(best, std::hypot(x - (a.x + t * ex), y - (a.y + t * ey)));
    }
    return best;
}

PixelPolygon toPixels(const KvArray<KvGePoint3d>& points) {
    PixelPolygon out;
    for (const KvGePoint3d& p : points) out.push_back(pixelOf(kVp, p));
    return out;
}

// Pixels more than a pixel inside every polygon show the tile; pixels more than a pixel outside
// any of them show the background. Pixels within two of the lines are left out. Answers how
// many of each were checked.
void expectDrawnWithin(const Picture& pic, const std::vector<PixelPolygon>& polygons, int& drawn, int& background,
                       const std::vector<PixelPolygon>& lines = {}) {
    const Rgb bg = rgbOf(draxel_testing::modelBackground());
    drawn = background = 0;
    int bad = 0;
    for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            if (std::any_of(lines.begin(), lines.end(),
                            [&](const PixelPolygon& line) { return distanceToOutline(line, px, py) <= 2; }))
                continue;
            bool in = true, out = false;
            for (const PixelPolygon& poly : polygons) {
                const bool inside = insidePolygon(poly, px, py);
                const double d = distanceToOutline(poly, px, py);
                if (!inside || d <= 1) in = false;
                if (!inside && d > 1) out = true;
            }
            const bool isBackground = colourDistance(pic.at(x, y), bg) <= 3;
            if (in) {
                ++drawn;
                if (isBackground) ++bad;
            } else if (out) {
                ++background;
                if (!isBackground) ++bad;
            }
        }
    EXPECT_EQ(bad, 0) << "pixels off by more than a pixel";
}

class TileRendering : public LiveMapTest {
protected:
    // The tile of the cache at (x, y, level) with the quadrant image: red and green along its
    // first row, blue and yellow along its last; flagged as the cover would, and in view.
    KvGeoTileHandle quadrantTile(uint32_t x, uint32_t y, unsigned level, KvArray<KvGePoint3d>& corners,
                                 double viewHeight) {
        KvGeoTileHandle tile = placedTile(m_cache, KvGeoTileKey(kAerial, tileXYToQuadKey(x, y, level)));
        QuadrantImage quadrants(256, 256);
        KvGiImageBGRA32 image(new KvGiPixelBGRA32[256 * 256], 256, 256);
        std::copy(quadrants.pixels.begin(), quadrants.pixels.end(), image.pixels);
        tile->setImage(image);
        EXPECT_TRUE(tile->getCornerPoints(corners, 0));
        KvGePoint2d witness;
        bool inside = false;
        polygonsOverlap(corners, state()->csBoundary, witness, &inside);
        tile->setFullyInside(inside);
        lookAt(corners, viewHeight);
        return tile;
    }
    void show(KvGeoTile* tile) { ASSERT_TRUE(kvgiGetTransientManager()->addTransient(tile, kKvGiMain, -2, {kVp})); }
    void hide(KvGeoTile* tile) { kvgiGetTransientManager()->eraseTransient(tile, {kVp}); }
    // A top view centred on the points' middle, the given height.
    static void lookAt(const KvArray<KvGePoint3d>& corners, double height) {
        KvViewData view;
        for (const KvGePoint3d& c : corners) view.target = view.target + KvGeVector3d(c.x / 4, c.y / 4, 0);
        view.height = height;
        ASSERT_TRUE(draxel_testing::setView(kVp, view));
    }
    static void tileOf(double latitude, double longitude, unsigned level, uint32_t& x, uint32_t& y) {
        uint64_t px = 0, py = 0;
        latLongToPixelXY(latitude, longitude, level, px, py);
        x = uint32_t(pixelToTileXY(px));
        y = uint32_t(pixelToTileXY(py));
    }

    DrawingTileOwner m_owner;
    KvGeoTileCache m_cache{&m_owner};
};

TEST_F(TileRendering, ATileLandsOnItsGroundCornersNorthUp) {
    ASSERT_FALSE(locate(2.35, 48.85).isNull());
    ASSERT_NE(provider(), nullptr);
    uint32_t x = 0, y = 0;
    tileOf(48.85, 2.35, 17, x, y);
    KvArray<KvGePoint3d> corners;
    KvGeoTileHandle tile = quadrantTile(x, y, 17, corners, 300);
    EXPECT_TRUE(tile->isFullyInside());
    show(tile.get());
    Picture pic;
    ASSERT_TRUE(draxel_testing::renderViewport(kVp, pic));
    keepPicture(pic, "livemap_tile_top_view");
    hide(tile.get());

    int drawn = 0, background = 0;
    const PixelPolygon quad = toPixels(corners);
    expectDrawnWithin(pic, {quad}, drawn, background);
    EXPECT_GT(drawn, 100000) << "about 400 pixels square";
    EXPECT_GT(background, 100000);
    // North up: the north-west corner at the upper left, the first row (red, green) along the
    // northern edge, blue and yellow along the southern one.
    EXPECT_LT(quad[0].x, quad[1].x);
    EXPECT_LT(quad[0].y, quad[3].y);
    const Rgb expected[4] = {kRed, kGreen, kYellow, kBlue};
    const KvGePoint2d middle((quad[0].x + quad[2].x) / 2, (quad[0].y + quad[2].y) / 2);
    for (int i = 0; i < 4; ++i) {
        // A quarter of the way from the middle towards each corner.
        const KvGePoint2d at((middle.x + quad[i].x) / 2, (middle.y + quad[i].y) / 2);
        EXPECT_TRUE(near(pic.at(int(at.x), int(at.y)), expected[i], 30)) << "corner " << i;
    }
}

TEST_F(TileRendering, ClippedByTheBoundaryAndUnderTheDrawingsLines) {
    // Near the zone's western edge (0 degrees east, inset to 0.01): the tile at 0.01 degrees
    // reaches across it.
    ASSERT_FALSE(locate(0.03, 48.85).isNull());
    ASSERT_NE(provider(), nullptr);
    uint32_t x = 0, y = 0;
    tileOf(48.85, 0.01, 14, x, y);
    KvArray<KvGePoint3d> corners;
    KvGeoTileHandle tile = quadrantTile(x, y, 14, corners, 2400);
    EXPECT_FALSE(tile->isFullyInside());
    // A line across the tile's middle, west to east.
    const KvGePoint3d west((corners[0].x + corners[3].x) / 2, (corners[0].y + corners[3].y) / 2, 0);
    const KvGePoint3d east((corners[1].x + corners[2].x) / 2, (corners[1].y + corners[2].y) / 2, 0);
    draxel_testing::addLine(west, east, kMagenta);
    show(tile.get());
    const std::vector<draxel_testing::TransientRecord> shown = draxel_testing::transients(kVp);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].mode, kKvGiMain);
    EXPECT_EQ(shown[0].subMode, -2);
    Picture pic;
    ASSERT_TRUE(draxel_testing::renderViewport(kVp, pic));
    keepPicture(pic, "livemap_tile_clipped");
    hide(tile.get());

    // The tile shows only inside the boundary's outline, with the line over it.
    const PixelPolygon quad = toPixels(corners), outline = toPixels(state()->csBoundary);
    int drawn = 0, background = 0;
    expectDrawnWithin(pic, {quad, outline}, drawn, background, {{pixelOf(kVp, west), pixelOf(kVp, east)}});
    EXPECT_GT(drawn, 20000);
    int clippedOff = 0;
    for (int py = 0; py < pic.height; ++py)
        for (int px = 0; px < pic.width; ++px)
            if (insidePolygon(quad, px + 0.5, py + 0.5) && !insidePolygon(outline, px + 0.5, py + 0.5) &&
                distanceToOutline(outline, px + 0.5, py + 0.5) > 1)
                ++clippedOff;
    EXPECT_GT(clippedOff, 50000) << "a good part of the tile lies beyond the boundary";
    const KvGePoint2d onLine = pixelOf(kVp, KvGePoint3d(0.1 * west.x + 0.9 * east.x, 0.1 * west.y + 0.9 * east.y, 0));
    ASSERT_TRUE(insidePolygon(outline, onLine.x, onLine.y));
    // The line is one pixel wide and smoothed: its nearest pixel of the column carries it.
    double best = 1e9;
    for (int dy = -1; dy <= 1; ++dy)
        best = std::min(best, colourDistance(pic.at(int(onLine.x), int(onLine.y) + dy), rgbOf(kMagenta)));
    EXPECT_LT(best, 70) << "the line over the tile";
}

TEST_F(TileRendering, ACapturesTilesKeepTheirPixelsSharp) {
    ASSERT_FALSE(locate(2.35, 48.85).isNull());
    ASSERT_NE(provider(), nullptr);
    uint32_t x = 0, y = 0;
    tileOf(48.85, 2.35, 17, x, y);
    KvGeoTileHandle tile = placedTile(m_cache, KvGeoTileKey(kAerial, tileXYToQuadKey(x, y, 17)));
    // A 2 x 2 image blown up: nearest pixels give only its four colours, smoothing blends them.
    QuadrantImage quadrants(2, 2);
    KvGiImageBGRA32 image(new KvGiPixelBGRA32[4], 2, 2);
    std::copy(quadrants.pixels.begin(), quadrants.pixels.end(), image.pixels);
    tile->setImage(image);
    tile->setFullyInside(true);
    KvDbExtents extents;
    ASSERT_EQ(tile->getExtents(extents), Drxl::eOk);
    auto blends = [&](bool capture) {
        tile->setCapture(capture);
        Picture pic;
        EXPECT_TRUE(draxel_testing::renderTopView({tile.get()}, extents.minPoint(), extents.maxPoint(), 200, 200, pic));
        int mixed = 0;
        for (int py = 20; py < 180; ++py)
            for (int px = 20; px < 180; ++px) {
                const KvGiPixelBGRA32& p = pic.at(px, py);
                if (!near(p, kRed, 2) && !near(p, kGreen, 2) && !near(p, kBlue, 2) && !near(p, kYellow, 2)) ++mixed;
            }
        return mixed;
    };
    EXPECT_EQ(blends(true), 0);
    EXPECT_GT(blends(false), 1000);
}

}  // namespace
