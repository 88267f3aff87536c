// A live map against the sample imagery service, through the whole pipeline: when the batch
// closes every covered tile has its image, and the rendered viewport shows each tile's image
// where its ground corners are (upright: the image's first row along the northern edge), under
// the drawing's lines, with the logo and the attribution text in the corner.

#include <cmath>
#include <memory>
#include <vector>

#include "draxel/viewport.h"
#include "support/graphics_fixture.h"
#include "livemap/map_manager.h"
#include "livemap/sample_map_fixture.h"
#include "tiles/pipeline/tile_download_manager.h"

using namespace graphics_test;
namespace dt = draxel_testing;

namespace {

constexpr int kVp = 2;

struct OwnedImage {
    KvGiImageBGRA32 image;
    ~OwnedImage() { delete[] image.pixels; }
    const KvGiPixelBGRA32& at(double u, double v) const {
        const uint32_t x = std::min(image.width - 1, uint32_t(u * image.width));
        const uint32_t y = std::min(image.height - 1, uint32_t(v * image.height));
        return image.pixels[size_t(y) * image.width + x];
    }
};

double difference(const KvGiPixelBGRA32& a, const KvGiPixelBGRA32& b) {
    return (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b)) / 3.0;
}

class SampleFill : public livemap_test::SampleMap {
protected:
    void TearDown() override {
        m_manager.reset();
        m_downloads.reset();
        EXPECT_TRUE(dt::staleTransients().empty());
        livemap_test::SampleMap::TearDown();
    }
    std::unique_ptr<KvGeoTileDownloadManager> m_downloads;
    std::unique_ptr<KvGeoMapManager> m_manager;
};

TEST_F(SampleFill, TheMapFillsInUnderTheDrawingWithEachTileAtItsGroundCorners) {
    const mappix_test::GeoDataSpec spec = paris();
    ASSERT_FALSE(mappix_test::addGeoData(spec).isNull());
    KvDbDatabase* db = kvdbWorkingDatabase();
    // The drawing: a cross near the design point, on the middle of a row and a column of
    // pixels.
    const KvGePoint3d c = spec.designPoint + KvGeVector3d(0.2, 0.2, 0);
    const KvCmEntityColor yellow(255, 255, 0);
    dt::addLine(c - KvGeVector3d(120, 0, 0), c + KvGeVector3d(120, 0, 0), yellow);
    dt::addLine(c - KvGeVector3d(0, 90, 0), c + KvGeVector3d(0, 90, 0), yellow);
    // About the tiles' own scale at level 18 (0.39 metres per pixel).
    KvViewData view;
    view.target = spec.designPoint;
    view.height = 600 * 0.4;
    ASSERT_TRUE(dt::setView(kVp, view));

    m_downloads.reset(createTileDownloadManager());
    m_manager = std::make_unique<KvGeoMapManager>(dt::viewport(kVp), m_downloads.get());
    m_manager->setLODComputer(new KvGeoResolutionLODComputer());
    m_manager->setMapType(kAerial);
    int batches = 0;
    bool complete = false;
    m_manager->registerDownloadCompletedReactor([&] {
        ++batches;
        complete = true;
        for (const KvGeoTileHandle& tile : m_manager->shownTiles()) complete = complete && tile->hasImage();
    });
    m_manager->update();
    ASSERT_TRUE(tilepipeline::pumpUntil([&] { return batches > 0; }));
    EXPECT_EQ(batches, 1);
    EXPECT_TRUE(complete) << "a tile without its image when the batch closed";
    EXPECT_EQ(m_manager->currentLevel(), 18u);
    ASSERT_GT(m_manager->shownTiles().size(), 9u);

    dt::Picture pic;
    ASSERT_TRUE(dt::renderViewport(kVp, pic));
    keepPicture(pic, "map_manager_sample_fill");

    // The lines lie over the map.
    const KvGePoint2d onLine = pixelOf(kVp, c + KvGeVector3d(60, 0, 0));
    EXPECT_TRUE(near(pic.at(int(onLine.x), int(onLine.y)), kYellow, 40));

    // Each tile wholly in view, sampled across its ground quad away from the lines and the
    // overlays, against the image the service serves; and against that image upside down, which
    // a misplaced or flipped tile would match better.
    KvGeoMapProvider* provider = KvGeoMapProviderRegistry::get()->getProvider(db, kAerial);
    ASSERT_NE(provider, nullptr);
    const KvGePoint2d lineX = pixelOf(kVp, c);
    int compared = 0;
    for (const KvGeoTileHandle& tile : m_manager->shownTiles()) {
        KvArray<KvGePoint3d> corners;
        ASSERT_TRUE(tile->getCornerPoints(corners, 0));
        bool inside = true;
        for (const KvGePoint3d& p : corners) {
            const KvGePoint2d px = pixelOf(kVp, p);
            inside = inside && px.x >= 2 && px.y >= 2 && px.x < pic.width - 2 && px.y < pic.height - 40;
        }
        if (!inside) continue;
        OwnedImage served;
        ASSERT_TRUE(servedTile(*provider, tile->key(), served.image));
        double same = 0, flipped = 0;
        int samples = 0;
        for (int j = 0; j < 24; ++j) {
            for (int i = 0; i < 24; ++i) {
                const double u = (i + 0.5) / 24, v = (j + 0.5) / 24;
                // Row 0 of the image runs from the north-west corner to the north-east one.
                const KvGePoint3d north = corners[0] + (corners[1] - corners[0]) * u;
                const KvGePoint3d south = corners[3] + (corners[2] - corners[3]) * u;
                const KvGePoint2d px = pixelOf(kVp, north + (south - north) * v);
                if (std::fabs(px.x - lineX.x) < 4 || std::fabs(px.y - lineX.y) < 4) continue;
                const KvGiPixelBGRA32& drawn = pic.at(int(px.x), int(px.y));
                same += difference(drawn, served.at(u, v));
                flipped += difference(drawn, served.at(u, 1 - v));
                ++samples;
            }
        }
        ASSERT_GT(samples, 400);
        SCOPED_TRACE(std::string(tile->key().quadKey));
        EXPECT_LT(same / samples, 12.0);
        EXPECT_GT(flipped / samples, 2 * same / samples + 4);
        ++compared;
    }
    EXPECT_GE(compared, 2);

    // The logo in the corner, the attribution text left of it.
    const KvGiImageBGRA32* logo = provider->logoImage();
    ASSERT_NE(logo->pixels, nullptr);
    const KvGiPixelBGRA32& corner = logo->pixels[size_t(logo->width) * (logo->height - 1) + logo->width - 1];
    if (corner.a == 255) {
        EXPECT_LT(difference(pic.at(pic.width - 1, pic.height - 1), corner), 3);
    }
    EXPECT_EQ(m_manager->attributionTexts(), KvArray<KvString>{L"\u00a9 Mappix sample imagery"});
    const KvGeoTransparentImage* text = m_manager->attributionDrawable();
    ASSERT_GT(text->image().width, 0u);
    int white = 0;
    const int right = pic.width - int(logo->width);
    for (int y = pic.height - int(logo->height); y < pic.height; ++y)
        for (int x = right - int(text->image().width); x < right; ++x)
            if (near(pic.at(x, y), Rgb{255, 255, 255}, 20)) ++white;
    EXPECT_GT(white, 30);
}

}  // namespace
