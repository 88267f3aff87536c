// A capture against the sample imagery service: the region becomes a map image of the tiles'
// own density with the provider's logo in its lower-right corner, the object in the drawing
// draws it on its boundary in a viewport, and the attribution text stands left of the logo.
// The image drawn in bands on several threads is the one a single thread draws.

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "capture_fixture.h"
#include "draxel/viewport.h"
#include "draxel_testing/progress_testing.h"
#include "support/graphics_fixture.h"
#include "livemap/sample_map_fixture.h"
#include "mapimage/map_image_capture.h"

using namespace graphics_test;
using namespace mapcapture_test;
namespace dt = draxel_testing;

namespace {

constexpr int kVp = 2;

double difference(const KvGiPixelBGRA32& a, const KvGiPixelBGRA32& b) {
    return (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b)) / 3.0;
}

// The map image's pixel at a world point (its box from origin across width and up height).
const KvGiPixelBGRA32& imageAt(const GeoMapImp& imp, const KvGePoint3d& p) {
    const KvGiImageBGRA32& image = imp.image();
    const double u = (p.x - imp.origin().x) / imp.widthVector().x;
    const double v = 1 - (p.y - imp.origin().y) / imp.heightVector().y;
    const uint32_t x = std::min(image.width - 1, uint32_t(std::max(0.0, u * image.width)));
    const uint32_t y = std::min(image.height - 1, uint32_t(std::max(0.0, v * image.height)));
    return image.pixels[size_t(y) * image.width + x];
}

dt::Picture pictureOf(const KvGiImageBGRA32& image) {
    dt::Picture pic;
    pic.width = int(image.width);
    pic.height = int(image.height);
    pic.pixels.assign(image.pixels, image.pixels + size_t(image.width) * image.height);
    return pic;
}

using SampleCapture = livemap_test::SampleMap;

TEST_F(SampleCapture, ARegionBecomesAMapImageThatShowsInItsViewport) {
    const mappix_test::GeoDataSpec spec = paris();
    ASSERT_FALSE(mappix_test::addGeoData(spec).isNull());
    KvDbDatabase* db = kvdbWorkingDatabase();
    KvGeoMapProvider* provider = KvGeoMapProviderRegistry::get()->getProvider(db, kAerial);
    ASSERT_NE(provider, nullptr);
    const KvGiImageBGRA32* logo = provider->logoImage();
    ASSERT_NE(logo->pixels, nullptr);
    const double lw = logo->width, lh = logo->height;

    const KvGePoint3d c = spec.designPoint;
    const KvArray<KvGePoint3d> region{c + KvGeVector3d(-250, -180, 0), c + KvGeVector3d(250, -180, 0),
                                      c + KvGeVector3d(250, 180, 0), c + KvGeVector3d(-250, 180, 0)};
    const KvGePoint3d &p0 = region[0], &p1 = region[1], &p2 = region[2];

    // A new object in the drawing, open for write as GEOMAPIMAGE holds it.
    KvDbObjectId id;
    auto* map = new KvDbGeoMap(kAerial, kResolutionOptimal, 18);
    {
        KvDbObjectPointer<KvDbBlockTableRecord> space(db->modelSpaceId(), KvDb::kForWrite);
        ASSERT_EQ(space->appendKvDbEntity(id, map), Drxl::eOk);
    }
    dt::clearProgressMeters();
    ASSERT_EQ(captureGeoMapImage(map, db, region, kAerial, 18, 0), kCaptureOk);
    EXPECT_TRUE(map->isWriteEnabled());
    map->close();

    // The tiles' own density: 256 pixels over the width of a tile here.
    KvDbGeoData* geo = nullptr;
    KvDbObjectPointer<KvDbGeoData> geoData;
    ASSERT_TRUE(openGeoDataForRead(db, geoData));
    geo = geoData.object();
    uint64_t px = 0, py = 0;
    latLongToPixelXY(spec.latitude, spec.longitude, 18, px, py);
    KvArray<KvGePoint3d> tile;
    ASSERT_TRUE(tileCornersInDrawing(*geo, uint32_t(px >> 8), uint32_t(py >> 8), 18, 256, tile));
    const double density = 256 / (tile[1] - tile[0]).length();
    const GeoMapImp& imp = *map->imp();
    const KvGiImageBGRA32& image = imp.image();
    ASSERT_NE(image.pixels, nullptr);
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(mapImagePixelSize(imp.widthVector().length() * density, imp.heightVector().length() * density, w, h));
    EXPECT_NEAR(image.width, w, w * 0.01);
    EXPECT_NEAR(image.height, h, h * 0.01);
    EXPECT_EQ(imp.boundary().size(), 5u);
    keepPicture(pictureOf(image), "map_capture_image");
    const std::vector<dt::ProgressMeterRecord> meters = dt::progressMeters();
    ASSERT_EQ(meters.size(), 1u);
    EXPECT_GT(meters[0].limit, 20);
    EXPECT_EQ(meters[0].steps, meters[0].limit);
    EXPECT_TRUE(meters[0].deleted);

    // The logo in the band at the end of the first side, three quarters of its own size.
    const double pixelHeight = (p2 - p1).length() * image.height / imp.heightVector().length();
    const KvGeVector3d band = (p2 - p1) * (0.75 * lh / pixelHeight);
    const KvGeVector3d across = (p1 - p0).normal() * (lw * band.length() / lh);
    // The logo is partly transparent: over the tiles' ground colour, the darkest of a few
    // pixels beside it (the tiles' grid lines and labels are light).
    KvGiPixelBGRA32 under{255, 255, 255, 255};
    for (double f = 1.2; f < 3; f += 0.3) {
        const KvGiPixelBGRA32& p = imageAt(imp, p1 - across * f + band * 0.5);
        if (p.r + p.g + p.b < under.r + under.g + under.b) under = p;
    }
    double logoDifference = 0, shiftedDifference = 0;
    int logoSamples = 0;
    for (int j = 1; j < 20; ++j) {
        for (int i = 1; i < 40; ++i) {
            const double s = i / 40.0, t = j / 20.0;
            const size_t lx = size_t(s * lw), ly = size_t(t * lh);
            const KvGiPixelBGRA32& source = logo->pixels[ly * logo->width + lx];
            // Away from the lettering's edges, where a pixel's rounding decides.
            bool even = lx >= 2 && ly >= 2 && lx + 2 < logo->width && ly + 2 < logo->height;
            for (size_t y = ly - 2; even && y <= ly + 2; ++y)
                for (size_t x = lx - 2; x <= lx + 2; ++x)
                    even = even && difference(logo->pixels[y * logo->width + x], source) < 8;
            if (!even) continue;
            const double a = source.a / 255.0;
            auto blend = [a](uint8_t top, uint8_t bottom) { return uint8_t(std::lround(top * a + bottom * (1 - a))); };
            const KvGiPixelBGRA32 expected{blend(source.b, under.b), blend(source.g, under.g), blend(source.r, under.r), 255};
            logoDifference += difference(imageAt(imp, p1 - across + across * s + band * (1 - t)), expected);
            shiftedDifference += difference(imageAt(imp, p1 - across * 2 + across * s + band * (1 - t)), expected);
            ++logoSamples;
        }
    }
    ASSERT_GT(logoSamples, 50);
    EXPECT_LT(logoDifference / logoSamples, 3);
    // A logo one width further left would not match.
    EXPECT_GT(shiftedDifference / logoSamples, 20);
    EXPECT_EQ(imp.attributions(), KvArray<KvString>{L"\u00a9 Mappix sample imagery"});
    EXPECT_LT((imp.attributionPosition() - (p1 + band / 2 - across)).length(), band.length() * 0.02);
    EXPECT_NEAR(imp.attributionHeight(), band.length() / 4, band.length() * 0.01);
    EXPECT_EQ(imp.attributionColor(), (KvCmColor{255, 255, 255}));

    // In the viewport, the object draws its image on its boundary: the same picture.
    KvViewData view;
    view.target = c;
    view.height = 420;
    ASSERT_TRUE(dt::setView(kVp, view));
    dt::Picture pic;
    ASSERT_TRUE(dt::renderViewport(kVp, pic));
    keepPicture(pic, "map_capture_in_viewport");
    double drawn = 0;
    int samples = 0;
    for (int j = 1; j < 20; ++j) {
        for (int i = 1; i < 20; ++i) {
            const KvGePoint3d p = p0 + (p1 - p0) * (0.05 + 0.9 * i / 20) + (region[3] - p0) * (0.05 + 0.9 * j / 20);
            const KvGePoint2d at = pixelOf(kVp, p);
            drawn += difference(pic.at(int(at.x), int(at.y)), imageAt(imp, p));
            ++samples;
        }
    }
    EXPECT_LT(drawn / samples, 15);
    // Outside its boundary nothing is drawn.
    const KvGePoint2d outside = pixelOf(kVp, p0 - KvGeVector3d(5, 5, 0));
    EXPECT_TRUE(near(pic.at(int(outside.x), int(outside.y)), rgbOf(dt::modelBackground()), 3));

    // Close to the corner: the attribution text, white, ends where the logo begins.
    view.target = p1 - across * 1.5 + band / 2;
    view.height = band.length() * 8;
    ASSERT_TRUE(dt::setView(kVp, view));
    ASSERT_TRUE(dt::renderViewport(kVp, pic));
    keepPicture(pic, "map_capture_corner");
    int text = 0;
    const KvGePoint2d end = pixelOf(kVp, imp.attributionPosition());
    const KvGePoint2d top = pixelOf(kVp, imp.attributionPosition() + band / 2);
    for (int y = int(top.y); y < int(2 * end.y - top.y); ++y) {
        for (int x = 0; x < int(end.x); ++x) {
            KvGePoint3d world;
            if (!kvedCoordFromPixelToWorld(kVp, KvGePoint2d(x + 0.5, y + 0.5), world)) continue;
            if (near(pic.at(x, y), Rgb{255, 255, 255}, 40) && !near(imageAt(imp, world), Rgb{255, 255, 255}, 80)) ++text;
        }
    }
    EXPECT_GT(text, 100);
}

// The map-image renderer's thread count for one scope.
struct RenderThreads {
    explicit RenderThreads(unsigned threads) { dt::setMapImageRenderThreads(threads); }
    ~RenderThreads() { dt::setMapImageRenderThreads(0); }
};

int channelDifference(const KvGiPixelBGRA32& a, const KvGiPixelBGRA32& b) {
    return std::max({std::abs(a.b - b.b), std::abs(a.g - b.g), std::abs(a.r - b.r), std::abs(a.a - b.a)});
}

TEST_F(SampleCapture, BandsDrawnOnSeveralThreadsMakeTheImageOneThreadMakes) {
    const mappix_test::GeoDataSpec spec = paris();
    ASSERT_FALSE(mappix_test::addGeoData(spec).isNull());
    // A turned region: tiles clipped along slanted edges, its box's corners left transparent,
    // antialiased pixels between, and the partly transparent logo over the tiles.
    const KvGePoint3d c = spec.designPoint;
    const double cs = std::cos(0.5), sn = std::sin(0.5);
    auto turned = [&](double x, double y) { return c + KvGeVector3d(x * cs - y * sn, x * sn + y * cs, 0); };
    const KvArray<KvGePoint3d> region{turned(-250, -180), turned(250, -180), turned(250, 180), turned(-250, 180)};
    dt::Picture single, banded;
    for (unsigned threads : {1u, 5u}) {
        RenderThreads scope(threads);
        KvDbGeoMap map(kAerial, kResolutionOptimal, 18);
        ASSERT_EQ(captureGeoMapImage(&map, kvdbWorkingDatabase(), region, kAerial, 18, 0), kCaptureOk);
        (threads == 1 ? single : banded) = pictureOf(map.imp()->image());
    }
    keepPicture(banded, "map_capture_turned");
    ASSERT_EQ(banded.width, single.width);
    ASSERT_EQ(banded.height, single.height);
    ASSERT_GT(single.height, 5 * 64);  // five bands of their own
    // Every pixel within one level of the single thread's, but where nearest sampling falls
    // within a rounding step of a source pixel's edge (a band's clip lets Cairo start its runs
    // elsewhere along a row, and such a pixel takes the next source pixel): some 1 in 10,000
    // here, and at most 1 in 2,000.
    int ties = 0, clear = 0, partial = 0;
    for (size_t i = 0; i < single.pixels.size(); ++i) {
        const KvGiPixelBGRA32& a = single.pixels[i];
        clear += a.a == 0;
        partial += a.a != 0 && a.a != 255;
        ties += channelDifference(a, banded.pixels[i]) > 1;
    }
    EXPECT_LT(ties, int(single.pixels.size() / 2000));
    EXPECT_GT(clear, 1000);
    EXPECT_GT(partial, 100);
}

}  // namespace
