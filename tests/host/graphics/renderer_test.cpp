// The renderer, looked at through its pixels: images land where world-to-pixel puts them, with
// row 0 where the conventions say, in top, twisted and perspective views; alpha blends; text
// inks its box; clip boundaries, draw order and screen placement.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "draxel/db_line.h"
#include "draxel/text.h"
#include "support/graphics_fixture.h"

using namespace graphics_test;
using draxel_testing::HostSession;
using draxel_testing::Picture;

namespace {

constexpr int kVp = 2;  // the first model-space viewport

// With the default height of 100 units over the window's 600 pixels, a unit is 6 pixels and world
// (x, y) falls on pixel (400 + 6x, 300 - 6y). The numbers in the tests below rest on this.
KvViewData topView(double height = 100) {
    KvViewData v;
    v.height = height;
    return v;
}

// Shows the drawable in kVp alone. The drawables are locals of the tests, so each test erases its
// own before they go out of scope. A failed ASSERT here leaves this helper but not the test that
// called it.
void addTransient(KvGiDrawable* d, int mode = kKvGiMain, int subMode = 0) {
    ASSERT_TRUE(kvgiGetTransientManager()->addTransient(d, KvGiTransientDrawingMode(mode), subMode, {kVp}));
}

void eraseTransient(KvGiDrawable* d) { kvgiGetTransientManager()->eraseTransient(d, {kVp}); }

// A world image (lower-left position, height vector up) as a transient's world draw.
struct WorldImageTransient {
    WorldImageTransient(QuadrantImage& img, KvGePoint3d position, KvGeVector3d w, KvGeVector3d h, int transparency = 0,
                        int filter = 0) {
        // The image is captured by reference and the rest by value, so the image has to be
        // declared before the transient and outlive it.
        d.world = [&img, position, w, h, transparency, filter](KvGiWorldDraw* wd) {
            return kvgsImageWorld(wd, img.image(), position, w, h, transparency, filter);
        };
    }
    LambdaDrawable d;
};

// The quad drawn covers the projected corners within a pixel: every pixel whose centre lies
// more than a pixel inside the expected outline is drawn, every one more than a pixel outside
// it (up to a band of 8) shows the background. Corners are given row 0 first, clockwise on
// screen or not.
void expectQuadAt(const Picture& pic, const KvGePoint2d corners[4], const Rgb& background) {
    // Twice the signed area of the outline by the shoelace formula; only its sign is used. It
    // tells which way the corners run, so that the distance below is positive outside for either
    // winding. Corners (460,120), (700,120), (700,240), (460,240) give 57600, hence orient 1.
    double area = 0;
    for (int i = 0; i < 4; ++i) {
        const KvGePoint2d &a = corners[i], &b = corners[(i + 1) % 4];
        area += a.x * b.y - b.x * a.y;
    }
    const double orient = area > 0 ? 1 : -1;
    int inside = 0, bad = 0;
    for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x) {
            // Distances are taken from the pixel's centre. d becomes the largest signed distance
            // over the four edges, so it is negative only when the point is inside all of them,
            // which holds for convex outlines. In the outline from (460,120) to (700,240), the
            // point (580,180) gets -60 from the nearest edges.
            double px = x + 0.5, py = y + 0.5, d = -1e9;
            for (int i = 0; i < 4; ++i) {
                const KvGePoint2d &a = corners[i], &b = corners[(i + 1) % 4];
                double ex = b.x - a.x, ey = b.y - a.y, len = std::hypot(ex, ey);
                // Positive outside the edge.
                d = std::max(d, -orient * (ex * (py - a.y) - ey * (px - a.x)) / len);
            }
            // Whatever is drawn farther away, such as the drawing's own lines, does not count
            // against the quad.
            if (d > 8) continue;
            bool isBackground = colourDistance(pic.at(x, y), background) <= 3;
            // Pixels between -1 and 1 fall in neither branch: along the outline, either the image
            // or the background will do.
            if (d < -1) {
                ++inside;
                if (isBackground) ++bad;
            } else if (d > 1 && !isBackground) {
                ++bad;
            }
        }
    // Keeps an outline that is tiny or off the picture from passing with nothing looked at.
    EXPECT_GT(inside, 100);
    EXPECT_EQ(bad, 0) << "pixels off the outline by more than a pixel, of " << inside << " inside";
}

// The quadrants' centres show their colours: row 0 (red, green) where the convention puts it.
void expectQuadrants(const Picture& pic, int vp, const std::function<KvGePoint3d(double s, double t)>& at) {
    // Colours, s and t go together by index: s runs along a row and t from row 0 towards the last
    // row. Entry 1, at s 0.75 and t 0.25, is therefore the right half of the first rows, which is
    // green.
    const Rgb colours[4] = {kRed, kGreen, kBlue, kYellow};
    const double s[4] = {0.25, 0.75, 0.25, 0.75}, t[4] = {0.25, 0.25, 0.75, 0.75};
    for (int i = 0; i < 4; ++i) {
        KvGePoint2d p = pixelOf(vp, at(s[i], t[i]));
        EXPECT_TRUE(near(pic.at(int(p.x), int(p.y)), colours[i], 40)) << "quadrant " << i;
    }
}

// Looks at the 3 x 3 pixels around the point, because a thin line may be rasterised one pixel
// beside its computed place.
bool nearAround(const Picture& pic, KvGePoint2d p, const Rgb& c, double tolerance) {
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (near(pic.at(int(p.x) + dx, int(p.y) + dy), c, tolerance)) return true;
    return false;
}

}  // namespace

TEST(Renderer, TopViewPutsImageCornersOnTheirPixelsWithRowZeroOnTop) {
    HostSession host;
    draxel_testing::setView(kVp, topView());
    // Both lines end at the origin, pixel (400, 300), well clear of the image's left edge at x =
    // 460, so they stay out of the band that expectQuadAt looks at.
    draxel_testing::addLine({-40, -40, 0}, {0, 0, 0}, KvCmEntityColor(255, 255, 255));
    draxel_testing::addLine({-40, 40, 0}, {0, 0, 0}, KvCmEntityColor(0, 200, 255));
    QuadrantImage img(40, 20);
    WorldImageTransient t(img, {10, 10, 0}, {40, 0, 0}, {0, 20, 0});
    addTransient(&t.d);

    Picture pic;
    ASSERT_TRUE(draxel_testing::renderViewport(kVp, pic));
    keepPicture(pic, "top_view");
    ASSERT_EQ(pic.width, 800);
    ASSERT_EQ(pic.height, 600);
    // Row 0 lies at position + height: the image's top, where world y is 30.
    const KvGePoint2d corners[4] = {pixelOf(kVp, {10, 30, 0}), pixelOf(kVp, {50, 30, 0}), pixelOf(kVp, {50, 10, 0}),
                                    pixelOf(kVp, {10, 10, 0})};
    // 400 + 10 * 6 = 460 and 300 - 30 * 6 = 120. These fixed numbers check pixelOf itself, which
    // the other expectations depend on.
    EXPECT_NEAR(corners[0].x, 460, 1e-9);
    EXPECT_NEAR(corners[0].y, 120, 1e-9);
    expectQuadAt(pic, corners, rgbOf(draxel_testing::modelBackground()));
    // The image covers pixels 460 to 700 across and 120 to 240 down. The probes sit just inside
    // two opposite corners and, for the background, two pixels left of the edge.
    EXPECT_TRUE(near(pic.at(461, 121), kRed, 1));
    EXPECT_TRUE(near(pic.at(698, 238), kYellow, 1));
    EXPECT_TRUE(near(pic.at(458, 121), rgbOf(draxel_testing::modelBackground()), 1)) << "nothing left of the image";
    // The lines are the drawing's own, white and blue.
    EXPECT_TRUE(nearAround(pic, pixelOf(kVp, {-20, -20, 0}), {255, 255, 255}, 90));
    EXPECT_TRUE(nearAround(pic, pixelOf(kVp, {-20, 20, 0}), {0, 200, 255}, 90));
    eraseTransient(&t.d);
}

TEST(Renderer, TwistedAndPerspectiveViewsPutTheQuadOnItsProjectedCorners) {
    struct Case {
        const char* name;
        KvViewData view;
    };
    // The later views are built from copies: perspective takes over the direction, twist and
    // target of oblique, and low takes over perspective's twist, target and lens. A change to an
    // earlier view carries into those made from it.
    KvViewData twisted = topView(120);
    twisted.twist = 30 * M_PI / 180;
    twisted.target = KvGePoint3d(20, 10, 0);
    KvViewData oblique = topView(120);
    oblique.direction = KvGeVector3d(-1, -2, 1.5);
    oblique.twist = 0.2;
    oblique.target = KvGePoint3d(30, 20, 0);
    KvViewData perspective = oblique;
    perspective.perspective = true;
    perspective.lensLength = 35;
    KvViewData low = perspective;
    low.direction = KvGeVector3d(0, -1, 0.25);  // a grazing look along the ground
    low.height = 60;
    const Case cases[] = {{"twisted_view", twisted}, {"oblique_view", oblique}, {"perspective_view", perspective},
                          {"perspective_low_view", low}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new session for each case, so no view or transient of one case reaches the next.
        HostSession host;
        draxel_testing::setView(kVp, c.view);
        QuadrantImage img(64, 48);
        WorldImageTransient t(img, {0, 0, 0}, {60, 0, 0}, {0, 45, 0}, 0, 1);
        addTransient(&t.d);
        Picture pic;
        ASSERT_TRUE(draxel_testing::renderViewport(kVp, pic));
        keepPicture(pic, c.name);
        // The expected corners are projected by pixelOf under the view just set, listed with row 0
        // first, as expectQuadAt wants them.
        const KvGePoint2d corners[4] = {pixelOf(kVp, {0, 45, 0}), pixelOf(kVp, {60, 45, 0}), pixelOf(kVp, {60, 0, 0}),
                                        pixelOf(kVp, {0, 0, 0})};
        expectQuadAt(pic, corners, rgbOf(draxel_testing::modelBackground()));
        // Row 0 at position + height (y 45).
        expectQuadrants(pic, kVp, [](double s, double t) { return KvGePoint3d(60 * s, 45 * (1 - t), 0); });
        // Erased while t and img still exist; both go at the end of this iteration, before the
        // session does.
        eraseTransient(&t.d);
    }
}

// Walks the inner cell edges of a checkerboard, finds on screen the direction that crosses each
// edge, and probes the picture on both sides of it. An image bent away from the true perspective
// would show the neighbouring cell's colour at the probes.
TEST(Renderer, PerspectivePatchesKeepEveryPixelWithinHalfAPixel) {
    HostSession host;
    KvViewData v = topView(40);
    v.direction = KvGeVector3d(0, -1, 0.35);
    v.target = KvGePoint3d(0, 30, 0);
    v.perspective = true;
    v.lensLength = 24;
    draxel_testing::setView(kVp, v);
    // A checkerboard of 16 x 16 cells, 4 pixels each, on the ground: strongly foreshortened.
    const int cells = 16, cellPx = 4, n = cells * cellPx;
    std::vector<KvGiPixelBGRA32> px(size_t(n) * n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Integer division gives the cell, and odd cells are black: pixel (5, 2) lies in cell
            // (1, 0), whose sum is 1, so it is dark. Cell (0, 0) is white. The probes below work
            // out the expected colour by the same rule.
            bool dark = ((x / cellPx) + (y / cellPx)) % 2;
            px[size_t(y) * n + x] = dark ? KvGiPixelBGRA32{0, 0, 0, 255} : KvGiPixelBGRA32{255, 255, 255, 255};
        }
    KvGiImageBGRA32 image(px.data(), n, n);
    const KvGePoint3d origin(-30, 60, 0);
    const KvGeVector3d u(60, 0, 0), w(0, -60, 0);  // row 0 at the far edge, rows coming nearer
    LambdaDrawable d;
    d.world = [&](KvGiWorldDraw* wd) { return wd->geometry().image(image, origin, u, w, kKvGiTransparencyOff, kKvGiFilterNearest); };
    addTransient(&d);
    Picture pic;
    ASSERT_TRUE(draxel_testing::renderViewport(kVp, pic));
    keepPicture(pic, "perspective_checkerboard");

    // Either side of every cell edge, 1.5 pixels away on screen, shows its own cell's colour.
    int checked = 0, wrong = 0;
    // Starts at 1 because the outer edge of the board has a cell on one side only.
    for (int i = 1; i < cells; ++i)
        for (int j = 0; j < cells; ++j) {
            for (int axis = 0; axis < 2; ++axis) {
                // A point on edge i, halfway along cell j: i = 4 and j = 2 give s = 0.25 and t =
                // 0.15625. For axis 1 the two are swapped, which turns the edge between columns
                // into one between rows.
                double se = double(i) / cells, te = (j + 0.5) / cells;
                if (axis == 1) std::swap(se, te);
                auto at = [&](double s, double t) { return pixelOf(kVp, origin + u * s + w * t); };
                KvGePoint2d e = at(se, te);
                // A small step across the edge, projected, gives the direction on screen in which
                // s or t grows. Under perspective it differs from place to place, so it is taken
                // anew at every edge point.
                KvGePoint2d step = axis == 0 ? at(se + 1e-3, te) - e : at(se, te + 1e-3) - e;
                double len = length(step);
                // A step that has no length on screen has no direction and could not be divided by
                // below.
                if (len < 1e-9) continue;
                KvGePoint2d dir{step.x / len, step.y / len};
                // Cells too small on screen to tell apart are left out.
                double cellOnScreen = len / 1e-3 / cells;
                // len / 1e-3 is the size the whole board would have on screen at the local scale.
                // A step of 0.096 pixels means 96 pixels, or 6 for each of the 16 cells, which is
                // just enough. At that size a probe 1.5 pixels from the edge goes a quarter of the
                // way into its cell.
                if (cellOnScreen < 6) continue;
                for (int side = -1; side <= 1; side += 2) {
                    KvGePoint2d p{e.x + dir.x * 1.5 * side, e.y + dir.y * 1.5 * side};
                    // The board may reach beyond the window, where there is no pixel to read.
                    if (p.x < 0 || p.y < 0 || p.x >= pic.width || p.y >= pic.height) continue;
                    // On the negative side lies cell i - 1, on the positive side cell i. For i =
                    // 4, j = 2 and axis 0, these are cell (3, 2), sum 5 and black, and cell (4,
                    // 2), sum 6 and white.
                    int ci = axis == 0 ? i - (side < 0 ? 1 : 0) : j;
                    int cj = axis == 0 ? j : i - (side < 0 ? 1 : 0);
                    bool dark = (ci + cj) % 2;
                    const KvGiPixelBGRA32& got = pic.at(int(p.x), int(p.y));
                    ++checked;
                    if (!near(got, dark ? Rgb{0, 0, 0} : Rgb{255, 255, 255}, 100)) ++wrong;
                }
            }
        }
    // So many probes are skipped above that a bare count of wrong ones could be 0 for want of any;
    // this demands enough of them.
    EXPECT_GT(checked, 200);
    EXPECT_EQ(wrong, 0) << "of " << checked;
    eraseTransient(&d);
}

TEST(Renderer, TransparencyTwoBlendsAndZeroIsOpaque) {
    HostSession host;
    draxel_testing::setView(kVp, topView());
    // One image with alpha 128 serves both transients, so the transparency argument, 2 or 0, is
    // what makes them differ.
    QuadrantImage half(20, 20, 128);
    WorldImageTransient blended(half, {-30, -10, 0}, {20, 0, 0}, {0, 20, 0}, 2);
    WorldImageTransient opaque(half, {10, -10, 0}, {20, 0, 0}, {0, 20, 0}, 0);
    addTransient(&blended.d);
    addTransient(&opaque.d);
    Picture pic;
    ASSERT_TRUE(draxel_testing::renderViewport(kVp, pic));
    keepPicture(pic, "transparency");
    KvCmEntityColor bg = draxel_testing::modelBackground();
    // Source over background with alpha 128 of 255: a channel of 255 over 0 gives 128, and 0 over
    // 255 gives 127. The tolerance of 2 leaves room for rounding.
    auto mix = [&](int c, int b) { return (c * 128 + b * 127) / 255; };
    KvGePoint2d inBlended = pixelOf(kVp, {-25, 5, 0});  // red quadrant
    const KvGiPixelBGRA32& b = pic.at(int(inBlended.x), int(inBlended.y));
    EXPECT_NEAR(b.r, mix(255, bg.red), 2);
    EXPECT_NEAR(b.g, mix(0, bg.green), 2);
    EXPECT_NEAR(b.b, mix(0, bg.blue), 2);
    // The same place in the other image's red quadrant, 5 units in from the left and the top. With
    // transparency 0 the alpha is ignored and the red comes out unmixed.
    KvGePoint2d inOpaque = pixelOf(kVp, {15, 5, 0});
    EXPECT_TRUE(near(pic.at(int(inOpaque.x), int(inOpaque.y)), kRed, 1));
    eraseTransient(&blended.d);
    eraseTransient(&opaque.d);
}

TEST(Renderer, FourCornerAndScreenImagesPutRowZeroAtTheirPosition) {
    HostSession host;
    draxel_testing::setView(kVp, topView());
    QuadrantImage img(32, 16);
    // Four corners, north-west first: row 0 along the northern edge.
    KvArray<KvGePoint3d> corners = {{-40, 30, 0}, {-10, 30, 0}, {-10, 15, 0}, {-40, 15, 0}};
    LambdaDrawable tile;
    tile.viewport = [&](KvGiViewportDraw* vd) { kvgsImageViewport(vd, img.image(), corners, 0, 1); };
    // Screen pixels: the image's top-left corner at (100, 50) from the viewport's lower left.
    LambdaDrawable overlay;
    // The transform makes the image's coordinates screen pixels, counted upwards from the lower
    // left. The height vector points down, so row 0 is at the position given and the rows descend
    // from there. The pop ends the transform's reach.
    overlay.viewport = [&](KvGiViewportDraw* vd) {
        vd->geometry().pushPositionTransform(kKvGiScreenPosition, KvGePoint2d(0, 0));
        vd->geometry().image(img.image(), KvGePoint3d(100, 50, 0), KvGeVector3d(32, 0, 0), KvGeVector3d(0, -16, 0),
                             kKvGiTransparency8Bit, kKvGiFilterNearest);
        vd->geometry().popModelTransform();
    };
    addTransient(&tile, kKvGiMain, -2);
    Picture pic;
    ASSERT_TRUE(draxel_testing::renderViewport(kVp, pic));
    const KvGePoint2d expected[4] = {pixelOf(kVp, corners[0]), pixelOf(kVp, corners[1]), pixelOf(kVp, corners[2]),
                                     pixelOf(kVp, corners[3])};
    expectQuadAt(pic, expected, rgbOf(draxel_testing::modelBackground()));
    expectQuadrants(pic, kVp, [&](double s, double t) { return KvGePoint3d(-40 + 30 * s, 30 - 15 * t, 0); });

    // The overlay joins only after the tile has been checked alone, since expectQuadAt would count
    // any stray pixels near the outline. A second rendering then shows both.
    addTransient(&overlay, kKvGiDirectShortTerm, 112);
    ASSERT_TRUE(draxel_testing::renderViewport(kVp, pic));
    keepPicture(pic, "corner_and_screen_images");
    // Screen image: rows run down from y = 600 - 50 = 550 in the picture.
    EXPECT_TRUE(near(pic.at(100, 550), kRed, 1));
    // The image is 32 x 16 pixels, one to one on screen, so its last column is 100 + 31 = 131 and
    // its last row 550 + 15 = 565. The four corner pixels each show their quadrant's colour.
    EXPECT_TRUE(near(pic.at(131, 550), kGreen, 1));
    EXPECT_TRUE(near(pic.at(100, 565), kBlue, 1));
    EXPECT_TRUE(near(pic.at(131, 565), kYellow, 1));
    // One pixel above and one to the left must no longer be red, which pins the corner to the
    // exact pixel.
    EXPECT_FALSE(near(pic.at(100, 549), kRed, 60));
    EXPECT_FALSE(near(pic.at(99, 550), kRed, 60));
    eraseTransient(&tile);
    eraseTransient(&overlay);
}

TEST(Renderer, SubModesGoUnderAndOverTheEntities) {
    HostSession host;
    draxel_testing::setView(kVp, topView());
    // The line runs along y = 0 through the middle of both images, so at each centre either the
    // line or the image has to win.
    draxel_testing::addLine({-50, 0, 0}, {50, 0, 0}, KvCmEntityColor(255, 255, 255));
    QuadrantImage under(10, 10), over(10, 10);
    WorldImageTransient below(under, {-30, -5, 0}, {10, 0, 0}, {0, 10, 0});
    WorldImageTransient above(over, {20, -5, 0}, {10, 0, 0}, {0, 10, 0});
    // Sub-mode -2 goes under the drawing's entities and 0 over them, within the same drawing mode.
    addTransient(&below.d, kKvGiMain, -2);
    addTransient(&above.d, kKvGiMain, 0);
    Picture pic;
    ASSERT_TRUE(draxel_testing::renderViewport(kVp, pic));
    KvGePoint2d a = pixelOf(kVp, {-25, 0, 0}), b = pixelOf(kVp, {25, 0, 0});
    EXPECT_TRUE(near(pic.at(int(a.x), int(a.y)), {255, 255, 255}, 120)) << "the line over the image under it";
    EXPECT_FALSE(near(pic.at(int(b.x), int(b.y)), {255, 255, 255}, 120)) << "the image over the line";
    eraseTransient(&below.d);
    eraseTransient(&above.d);
}

TEST(Renderer, ClipBoundaryKeepsOnlyWhatLiesInsideItsOutline) {
    HostSession host;
    draxel_testing::setView(kVp, topView());
    QuadrantImage img(40, 40);
    KvGiClipBoundary clip;
    clip.m_vNormal = KvGeVector3d(0, 0, 1);
    clip.m_aptPoints = {{-20, -20}, {20, -20}, {-20, 20}};  // the lower-left half of the image
    // Clip space lies 5 units below the image's plane, as a drawing's boundary does below tiles.
    clip.m_xToClipSpace = KvGeMatrix3d::translation(KvGeVector3d(0, 0, -5));
    // The image lies at z = 5; moved down by 5 it falls on z = 0, the plane in which the
    // boundary's points are given.
    LambdaDrawable d;
    d.viewport = [&](KvGiViewportDraw* vd) {
        // The boundary holds for what is drawn until the pop, so push, image and pop have to stay
        // in this order.
        vd->geometry().pushClipBoundary(&clip);
        vd->geometry().image(img.image(), KvGePoint3d(-20, 20, 5), KvGeVector3d(40, 0, 0), KvGeVector3d(0, -40, 0),
                             kKvGiTransparencyOff, kKvGiFilterNearest);
        vd->geometry().popClipBoundary();
    };
    addTransient(&d);
    Picture pic;
    ASSERT_TRUE(draxel_testing::renderViewport(kVp, pic));
    keepPicture(pic, "clip_boundary");
    Rgb bg = rgbOf(draxel_testing::modelBackground());
    auto at = [&](double x, double y) {
        KvGePoint2d p = pixelOf(kVp, {x, y, 5});
        return pic.at(int(p.x), int(p.y));
    };
    // The slanted side runs along x + y = 0. The first three probes have sums of -30, -5 and -5
    // and keep their image colours; the last two, with 30 and 15, lie in the image's upper right
    // quadrant, where only the clipping can bring the background out.
    EXPECT_TRUE(near(at(-15, -15), kBlue, 1));
    EXPECT_TRUE(near(at(-15, 10), kRed, 1));
    EXPECT_TRUE(near(at(10, -15), kYellow, 1));
    EXPECT_TRUE(near(at(15, 15), bg, 1)) << "beyond the diagonal";
    EXPECT_TRUE(near(at(5, 10), bg, 1));
    eraseTransient(&d);
}

TEST(Renderer, TextInksItsBoxOnlyAndTheServiceDrawsOntoTransparentImages) {
    HostSession host;
    draxel_testing::setView(kVp, topView());
    LambdaDrawable d;
    d.world = [](KvGiWorldDraw* wd) {
        // The traits are set first because they apply to the geometry that follows.
        wd->subEntityTraits().setTrueColor(KvCmEntityColor(255, 255, 0));
        wd->geometry().text(KvGePoint3d(-40, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), 10, L"HELLO");
        return true;
    };
    addTransient(&d);
    Picture pic;
    ASSERT_TRUE(draxel_testing::renderViewport(kVp, pic));
    keepPicture(pic, "text");
    // 6 pixels per unit: capitals 60 pixels tall standing on the baseline at y = 300.
    KvGiTextExtents e;
    KvGiTextExtents cap;
    ASSERT_TRUE(kvgiMeasureText(L"H", 1000, cap));
    // The font's capitals are measured at an em of 1000 and scaled to the 60 pixels wanted. If H
    // were 700 high there, the em would be 60 / 0.7, about 85.7.
    const double em = 60 / (cap.inkHeight / 1000);
    ASSERT_TRUE(kvgiMeasureText(L"HELLO", em, e));
    // The text starts at world x = -40, which is 240 pixels left of the middle. The ink begins
    // inkLeft after that start and not on it.
    const double x0 = 400 - 240 + e.inkLeft, x1 = x0 + e.inkWidth;
    int inside = 0, outside = 0;
    for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x) {
            if (!near(pic.at(x, y), {255, 255, 0}, 120)) continue;
            // A margin of 2 pixels allows for smoothed edges; below the baseline nothing more is
            // expected, as HELLO has no descenders.
            bool in = x >= x0 - 2 && x <= x1 + 2 && y >= 240 - 2 && y <= 300 + 2;
            (in ? inside : outside)++;
        }
    EXPECT_GT(inside, 1500);
    EXPECT_EQ(outside, 0);
    eraseTransient(&d);

    // Onto a transparent image, centred, for overlays.
    Picture label;
    label.width = 120;
    label.height = 24;
    // Starting from alpha 0, any pixel with alpha afterwards was put there by the text.
    label.pixels.assign(size_t(label.width) * label.height, KvGiPixelBGRA32{0, 0, 0, 0});
    ASSERT_TRUE(kvgiDrawText(label.image(), L"Road ", 12, KvCmEntityColor(0, 0, 0), 0, 0, 120, 24));
    keepPicture(label, "text_label");
    KvGiTextExtents road;
    ASSERT_TRUE(kvgiMeasureText(L"Road ", 12, road));
    EXPECT_GT(road.width, 25);
    EXPECT_NEAR(road.height, road.ascent + road.descent, 1e-9);
    int inked = 0;
    double minX = 1e9, maxX = -1;
    for (int y = 0; y < label.height; ++y)
        for (int x = 0; x < label.width; ++x)
            if (label.at(x, y).a > 128) {
                ++inked;
                minX = std::min(minX, double(x));
                maxX = std::max(maxX, double(x));
                // Solid ink must keep the black it was asked for.
                EXPECT_LT(label.at(x, y).r, 40);
            }
    EXPECT_GT(inked, 30);
    // Centred by its advance (the trailing space counts): the ink starts at (120 - width) / 2.
    EXPECT_NEAR(minX, (120 - road.width) / 2 + road.inkLeft, 1.5);
    // The advance box ends at 60 + width / 2, and the trailing space keeps the ink short of it.
    EXPECT_LT(maxX, 60 + road.width / 2);
    // A text height of 0 is refused with false.
    EXPECT_FALSE(kvgiDrawText(label.image(), L"x", 0, KvCmEntityColor(), 0, 0, 10, 10));
}

TEST(Renderer, ShellsAreFlatShadedAndSolidsHideWhatIsBehind) {
    HostSession host;
    KvViewData v = topView(40);
    v.direction = KvGeVector3d(1, -1, 1);
    draxel_testing::setView(kVp, v);
    // A cube of side 10 standing on the origin.
    const KvGePoint3d p[8] = {{-5, -5, 0}, {5, -5, 0}, {5, 5, 0}, {-5, 5, 0}, {-5, -5, 10}, {5, -5, 10}, {5, 5, 10}, {-5, 5, 10}};
    // Each face is a count followed by that many indices into p: six faces of 1 + 4 numbers, 30 in
    // all. The corners run anticlockwise seen from outside, so the normals point outwards; 4, 5,
    // 6, 7 is the top and 0, 3, 2, 1 the bottom, facing down. A new face should keep to this.
    const int32_t faces[] = {4, 0, 3, 2, 1, 4, 4, 5, 6, 7, 4, 0, 1, 5, 4, 4, 1, 2, 6, 5, 4, 2, 3, 7, 6, 4, 3, 0, 4, 7};
    LambdaDrawable d;
    d.world = [&](KvGiWorldDraw* wd) {
        wd->subEntityTraits().setTrueColor(KvCmEntityColor(0, 190, 240));
        wd->subEntityTraits().setFillType(kKvGiFillAlways);
        wd->geometry().shell(8, p, uint32_t(std::size(faces)), faces);
        return true;
    };
    addTransient(&d);
    Picture pic;
    ASSERT_TRUE(draxel_testing::renderViewport(kVp, pic));
    keepPicture(pic, "shell");
    // The three faces turned to the viewer (top, +x, -y) show three shades of the colour.
    auto at = [&](KvGePoint3d w) {
        KvGePoint2d q = pixelOf(kVp, w);
        return pic.at(int(q.x), int(q.y));
    };
    // The centres of the three visible faces, away from the cube's edges.
    KvGiPixelBGRA32 top = at({0, 0, 10}), side = at({5, 0, 5}), front = at({0, -5, 5});
    for (const KvGiPixelBGRA32& c : {top, side, front}) {
        EXPECT_EQ(c.r, 0);
        EXPECT_GT(c.b, 100);
    }
    // All three face the viewer equally: one shade, 0.35 + 0.65 / sqrt(3) of the colour.
    EXPECT_NEAR(top.b, 240 * (0.35 + 0.65 / std::sqrt(3.0)), 3);
    // The normals of top and side make the same angle with the view direction (1, -1, 1), with a
    // cosine of 1 / sqrt(3), about 0.577. The shade is 0.725 of the colour, which makes blue about
    // 174 on both.
    EXPECT_NEAR(side.b, top.b, 3);
    eraseTransient(&d);
}

TEST(Renderer, TopViewOverExtentsRendersDrawablesForMapImages) {
    HostSession host;
    // 64 image pixels over 64 units, drawn into 64 picture pixels: the sizes have to agree for the
    // exact comparison below, as any scaling would mix or shift pixels.
    QuadrantImage img(64, 64);
    LambdaDrawable d;
    d.world = [&](KvGiWorldDraw* wd) {
        return kvgsImageWorld(wd, img.image(), KvGePoint3d(1000, 2000, 0), KvGeVector3d(64, 0, 0), KvGeVector3d(0, 64, 0), 0, 0);
    };
    Picture pic;
    ASSERT_TRUE(draxel_testing::renderTopView({&d}, KvGePoint3d(1000, 2000, 0), KvGePoint3d(1064, 2064, 0), 64, 64, pic));
    // One image pixel per picture pixel, row 0 on top, nothing around it.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // The same index order on both sides: the picture's first row is the image's row 0,
            // with no flip between them.
            const KvGiPixelBGRA32& want = img.pixels[size_t(y) * 64 + x];
            const KvGiPixelBGRA32& got = pic.at(x, y);
            ASSERT_TRUE(got.r == want.r && got.g == want.g && got.b == want.b && got.a == 255) << x << "," << y;
        }
    // Written and read back as PNG.
    std::filesystem::create_directories("test_pictures");
    ASSERT_TRUE(draxel_testing::writePng(pic, "test_pictures/map_image.png"));
    Picture back;
    ASSERT_TRUE(draxel_testing::readPng("test_pictures/map_image.png", back));
    ASSERT_EQ(back.width, 64);
    // (5, 5) is in the red quadrant and (60, 60) in the yellow one, which has full green too. Rows
    // or channels swapped by the PNG code would show here.
    EXPECT_EQ(back.at(5, 5).r, 255);
    EXPECT_EQ(back.at(60, 60).g, 255);
}

TEST(Renderer, PositionAndViewportRelativeScaleTransformsPlaceGeometry) {
    HostSession host;
    draxel_testing::setView(kVp, topView());  // 6 pixels a unit; the view is 100 units high
    // Filled in by the lambda, which runs during rendering, so they can be checked only after
    // renderViewport.
    KvGeMatrix3d position, scale;
    LambdaDrawable d;
    d.viewport = [&](KvGiViewportDraw* vd) {
        KvGiViewportGeometry& g = vd->geometry();
        vd->subEntityTraits().setTrueColor(KvCmEntityColor(0, 190, 240));
        vd->subEntityTraits().setFillType(kKvGiFillAlways);
        position = g.pushPositionTransform(kKvGiWorldPosition, KvGePoint3d(20, 10, 0));
        // A share of the view's height: 0.04 of 100 units is a scale of 4. It is pushed after the
        // position, so the circle is scaled about its own centre and then moved to (20, 10).
        scale = g.pushScaleTransform(kKvGiViewportRelativeScale, KvGePoint2d(0.04, 0.04));
        g.circle(KvGePoint3d(0, 0, 0), 1, KvGeVector3d(0, 0, 1));  // 4 units: 24 pixels across the radius
        // One pop for each of the two pushes.
        g.popModelTransform();
        g.popModelTransform();
    };
    addTransient(&d);
    Picture pic;
    ASSERT_TRUE(draxel_testing::renderViewport(kVp, pic));
    EXPECT_EQ(position, KvGeMatrix3d::translation(KvGeVector3d(20, 10, 0)));
    EXPECT_NEAR(scale.m[0][0], 4, 1e-9);
    KvGePoint2d c = pixelOf(kVp, {20, 10, 0});
    EXPECT_TRUE(near(pic.at(int(c.x), int(c.y)), {0, 190, 240}, 1));
    // The radius is 24 pixels, so 22 pixels from the centre is still filled and 26 is background.
    EXPECT_TRUE(near(pic.at(int(c.x) + 22, int(c.y)), {0, 190, 240}, 1));
    EXPECT_TRUE(near(pic.at(int(c.x) + 26, int(c.y)), rgbOf(draxel_testing::modelBackground()), 1));
    // Zoomed in twice as far, the circle keeps its size on screen.
    draxel_testing::zoomView(kVp, 2);
    ASSERT_TRUE(draxel_testing::renderViewport(kVp, pic));
    // The view is now 50 units high, with 12 pixels a unit, so the centre has moved from pixel
    // (520, 240) to (640, 180) and must be projected again. The scale becomes 0.04 * 50 = 2 units,
    // which is 24 pixels as before.
    c = pixelOf(kVp, {20, 10, 0});
    EXPECT_TRUE(near(pic.at(int(c.x) + 22, int(c.y)), {0, 190, 240}, 1));
    EXPECT_TRUE(near(pic.at(int(c.x) + 26, int(c.y)), rgbOf(draxel_testing::modelBackground()), 1));
    eraseTransient(&d);
}
