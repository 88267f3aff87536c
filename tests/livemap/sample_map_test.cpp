// The pieces together against the sample imagery service: the cover of a view, each tile's
// image downloaded and decoded, the tiles drawn by the host's renderer with the provider's
// logo and the attribution text in the corner. The map fills the view without a gap.

#include <cstdio>
#include <memory>
#include <vector>

#include "draxel/gi_transient.h"
#include "draxel/image_services.h"
#include "support/graphics_fixture.h"
#include "live_map_fixture.h"
#include "livemap/lod_computer.h"
#include "livemap/tile_coverage.h"
#include "livemap/transparent_image.h"
#include "sample_map_fixture.h"
#include "tiles/net/http_request.h"
#include "util/host/viewport_helpers.h"

using namespace livemap_test;
using namespace graphics_test;
using draxel_testing::Picture;

namespace {

// Data runs one way through the test: the located drawing and its view give a region on the
// ground, the region gives a level, and region and level together give the tiles and attribution
// texts. Each tile then gets its image, and the transient manager draws tiles, logo and text into
// one picture, whose pixels are checked last. The ASSERT steps return at the first failure, so no
// later stage runs on missing input.
constexpr int kVp = 2;

TEST_F(SampleMap, TilesFillTheViewUnderTheLogoAndAttributions) {
    const mappix_test::GeoDataSpec spec = paris();
    ASSERT_FALSE(mappix_test::addGeoData(spec).isNull());
    KvDbDatabase* db = kvdbWorkingDatabase();
    KvGeoMapProvider* provider = KvGeoMapProviderRegistry::get()->getProvider(db, kAerial);
    ASSERT_NE(provider, nullptr);

    KvViewData view;
    view.target = spec.designPoint;
    view.height = 600 * 0.7;
    view.twist = 0.2;
    ASSERT_TRUE(draxel_testing::setView(kVp, view));
    KvViewport* vp = draxel_testing::viewport(kVp);
    KvDbObjectPointer<KvDbGeoData> geo(db->geoDataObjectId(), KvDb::kForRead);
    KvArray<KvGePoint3d> region;
    viewRegionOnGeoPlane(vp, geo.object(), region);
    const unsigned level =
        provider->clampLevel(KvGeoResolutionLODComputer().computeLOD(geo.object(), vp, provider, region));

    DrawingTileOwner owner;
    KvGeoTileCache cache(&owner);
    KvGeoTileSet tiles;
    KvArray<KvString> texts;
    ASSERT_EQ(collectTilesForRegion(cache, region, db, level, kAerial, tiles, texts), kCoverOk);
    EXPECT_GT(tiles.size(), 10u);
    // The Earth image's attribution holds only for the levels it is drawn at.
    EXPECT_EQ(texts, KvArray<KvString>{L"\u00a9 Mappix sample imagery"});
    for (const KvGeoTileHandle& tile : tiles) {
        KvGiImageBGRA32 image;
        ASSERT_TRUE(servedTile(*provider, tile->key(), image));
        tile->setImage(image);
    }

    const KvGiImageBGRA32* logo = provider->logoImage();
    ASSERT_NE(logo->pixels, nullptr);
    struct Text {
        KvGiImageBGRA32 image;
        ~Text() { delete[] image.pixels; }
    } text;
    const KvGeoMapType aerial = kAerial;
    renderAttributionImage(texts, &aerial, text.image);
    const int width = vp->pixelWidth(), height = vp->pixelHeight();
    const int lw = int(logo->width), lh = int(logo->height), tw = int(text.image.width), th = int(text.image.height);
    KvGeoTransparentImage logoDrawable(*logo, KvGePoint3d(width - lw, lh, 0));
    KvGeoTransparentImage textDrawable(text.image, KvGePoint3d(width - lw - tw, (th + lh) / 2, 0));

    KvGiTransientManager* tm = kvgiGetTransientManager();
    for (const KvGeoTileHandle& tile : tiles) ASSERT_TRUE(tm->addTransient(tile.get(), kKvGiMain, -2, {kVp}));
    tm->addTransient(&logoDrawable, kKvGiDirectShortTerm, 112, {kVp});
    tm->addTransient(&textDrawable, kKvGiDirectShortTerm, 112, {kVp});
    Picture pic;
    ASSERT_TRUE(draxel_testing::renderViewport(kVp, pic));
    keepPicture(pic, "livemap_sample_map");
    for (const KvGeoTileHandle& tile : tiles) tm->eraseTransient(tile.get(), {kVp});
    tm->eraseTransient(&logoDrawable, {kVp});
    tm->eraseTransient(&textDrawable, {kVp});

    // No pixel shows the background: the tiles leave no gap anywhere in the view.
    const Rgb background = rgbOf(draxel_testing::modelBackground());
    int gaps = 0;
    for (const KvGiPixelBGRA32& p : pic.pixels)
        if (colourDistance(p, background) <= 3) ++gaps;
    EXPECT_EQ(gaps, 0);
    // The logo's pixels are the provider's, in the lower-right corner.
    const KvGiPixelBGRA32& logoCorner = logo->pixels[size_t(lw) * (lh - 1) + lw - 1];
    if (logoCorner.a == 255) {
        const KvGiPixelBGRA32& drawn = pic.at(width - 1, height - 1);
        EXPECT_TRUE(near(drawn, Rgb{logoCorner.r, logoCorner.g, logoCorner.b}, 3));
    }
}

}  // namespace
