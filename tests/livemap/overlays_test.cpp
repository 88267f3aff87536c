// The overlays in a viewport's corner: attribution texts rendered onto a transparent image
// (white, or black on a road map, as wide as the text rounded up to eight pixels), the logo
// and the text drawn by the host's renderer where the map manager places them, readable and
// nothing outside their boxes; and the world image a capture carries its logo with.

#include <algorithm>
#include <memory>
#include <vector>

#include "draxel/gi_transient.h"
#include "draxel/text.h"
#include "support/graphics_fixture.h"
#include "livemap/attributions_image.h"
#include "livemap/transparent_image.h"

using namespace graphics_test;
using draxel_testing::HostSession;
using draxel_testing::Picture;

namespace {

constexpr int kVp = 2;

// Frees what renderAttributionImage allocated.
struct OwnedImage {
    KvGiImageBGRA32 image;
    ~OwnedImage() { delete[] image.pixels; }
};

uint32_t roundedUp8(double width) { return (uint32_t(std::ceil(width)) + 7) / 8 * 8; }

TEST(AttributionImage, TextsEachFollowedByASpaceOnOneLine) {
    HostSession host;
    OwnedImage out;
    const KvGeoMapType aerial = kAerial;
    ASSERT_TRUE(renderAttributionImage({L"A", L"B"}, &aerial, out.image));
    KvGiTextExtents e;
    ASSERT_TRUE(kvgiMeasureText(L"A B ", kAttributionFontPixels, e));
    EXPECT_EQ(out.image.width, roundedUp8(e.width));
    EXPECT_EQ(out.image.width % 8, 0u);
    EXPECT_EQ(out.image.height, uint32_t(std::ceil(e.height)));
    KvGiTextExtents shorter;
    ASSERT_TRUE(kvgiMeasureText(L"A B", kAttributionFontPixels, shorter));
    EXPECT_GT(e.width, shorter.width) << "the trailing space counts";

    // Aerial and hybrid maps write white, road maps black; the rest is transparent.
    for (KvGeoMapType type : {kAerial, kHybrid, kRoad}) {
        SCOPED_TRACE(int(type));
        OwnedImage text;
        ASSERT_TRUE(renderAttributionImage({L"\u00a9 Sample imagery", L"Second"}, &type, text.image));
        const int shade = type == kRoad ? 0 : 255;
        int inked = 0, other = 0;
        for (size_t i = 0; i < size_t(text.image.width) * text.image.height; ++i) {
            const KvGiPixelBGRA32& p = text.image.pixels[i];
            if (p.a == 0) continue;
            ++inked;
            if (p.r != shade || p.g != shade || p.b != shade) ++other;
        }
        EXPECT_GT(inked, 200);
        EXPECT_EQ(other, 0);
    }

    // An image of the same size is drawn into again; another size is replaced.
    const KvGiPixelBGRA32* pixels = out.image.pixels;
    ASSERT_TRUE(renderAttributionImage({L"A", L"B"}, &aerial, out.image));
    EXPECT_EQ(out.image.pixels, pixels);
    ASSERT_TRUE(renderAttributionImage({L"Much longer than before"}, &aerial, out.image));
    EXPECT_GT(out.image.width, 100u);

    // No texts: nothing to draw, the image stays as it was.
    OwnedImage empty;
    EXPECT_TRUE(renderAttributionImage({}, &aerial, empty.image));
    EXPECT_EQ(empty.image.pixels, nullptr);
    const uint32_t width = out.image.width;
    EXPECT_TRUE(renderAttributionImage({}, &aerial, out.image));
    EXPECT_EQ(out.image.width, width);
}

TEST(Overlays, LogoAndAttributionsSitInTheLowerRightCorner) {
    HostSession host;
    int windowWidth = 0, windowHeight = 0;
    draxel_testing::drawingWindowSize(windowWidth, windowHeight);
    // An orange logo of 80 x 20, as a provider's.
    std::vector<KvGiPixelBGRA32> logoPixels(80 * 20, KvGiPixelBGRA32{0, 128, 255, 255});
    const KvGiImageBGRA32 logo(logoPixels.data(), 80, 20);
    OwnedImage text;
    const KvGeoMapType aerial = kAerial;
    ASSERT_TRUE(renderAttributionImage({L"\u00a9 Sample imagery", L"Earth"}, &aerial, text.image));
    const int tw = int(text.image.width), th = int(text.image.height);

    // Where the map manager puts them: the logo in the corner, the text ending where the logo
    // begins, centred on the logo's middle.
    KvViewport* vp = draxel_testing::viewport(kVp);
    const int width = vp->pixelWidth(), height = vp->pixelHeight();
    ASSERT_EQ(width, 800);
    auto logoDrawable = std::make_unique<KvGeoTransparentImage>(logo, KvGePoint3d(width - 80, 20, 0));
    auto textDrawable = std::make_unique<KvGeoTransparentImage>();
    textDrawable->setImage(text.image);
    textDrawable->setPosition(KvGePoint3d(width - 80 - tw, (th + 20) / 2, 0));
    KvGeoTransparentImage nothing;  // no image: draws nothing
    KvGiTransientManager* tm = kvgiGetTransientManager();
    for (KvGiDrawable* d : std::initializer_list<KvGiDrawable*>{logoDrawable.get(), textDrawable.get(), &nothing})
        ASSERT_TRUE(tm->addTransient(d, kKvGiDirectShortTerm, 112, {kVp}));
    Picture pic;
    ASSERT_TRUE(draxel_testing::renderViewport(kVp, pic));
    keepPicture(pic, "livemap_overlays");
    for (KvGiDrawable* d : std::initializer_list<KvGiDrawable*>{logoDrawable.get(), textDrawable.get(), &nothing})
        tm->eraseTransient(d, {kVp});

    // In the picture, rows count down from the top.
    const Rgb background = rgbOf(draxel_testing::modelBackground());
    const int logoLeft = width - 80, logoTop = height - 20;
    const int textLeft = width - 80 - tw, textTop = height - (th + 20) / 2;
    int logoWrong = 0, inked = 0, white = 0, outside = 0;
    for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x) {
            const KvGiPixelBGRA32& p = pic.at(x, y);
            const bool isBackground = colourDistance(p, background) <= 3;
            if (x >= logoLeft && y >= logoTop) {
                if (!near(p, Rgb{255, 128, 0}, 2)) ++logoWrong;
            } else if (x >= textLeft && x < textLeft + tw && y >= textTop && y < textTop + th) {
                if (!isBackground) ++inked;
                if (p.r > 200 && p.g > 200 && p.b > 200) ++white;
            } else if (!isBackground) {
                ++outside;
            }
        }
    EXPECT_EQ(logoWrong, 0);
    EXPECT_GT(inked, 200) << "the text is there";
    EXPECT_GT(white, 40) << "in white";
    EXPECT_EQ(outside, 0) << "nothing beyond the two boxes";
    // The text runs up to the logo: its last inked column lies within a few pixels of it (the
    // image is rounded up to eight pixels).
    int lastInked = 0;
    for (int y = textTop; y < textTop + th; ++y)
        for (int x = textLeft; x < logoLeft; ++x)
            if (colourDistance(pic.at(x, y), background) > 3) lastInked = std::max(lastInked, x);
    EXPECT_GE(lastInked, logoLeft - 12);
}

TEST(Overlays, ACapturesLogoImageHasItsFirstRowAtTheOrigin) {
    HostSession host;
    QuadrantImage logo(8, 4);
    KvGeoAttributionsImage image;
    EXPECT_FALSE(image.isPersistent());
    EXPECT_EQ(image.setAttributes(nullptr), 0u);
    // Rows run from the origin along v: downward here.
    image.setImage(logo.image(), KvGePoint3d(10, 30, 0), KvGeVector3d(80, 0, 0), KvGeVector3d(0, -20, 0));
    Picture pic;
    ASSERT_TRUE(draxel_testing::renderTopView({&image}, KvGePoint3d(0, 0, 0), KvGePoint3d(100, 40, 0), 100, 40, pic));
    keepPicture(pic, "livemap_capture_logo");
    // Drawing y 30 is picture row 10.
    EXPECT_TRUE(near(pic.at(30, 13), kRed));
    EXPECT_TRUE(near(pic.at(70, 13), kGreen));
    EXPECT_TRUE(near(pic.at(30, 27), kBlue));
    EXPECT_TRUE(near(pic.at(70, 27), kYellow));
    EXPECT_EQ(pic.at(5, 20).a, 0) << "outside the image";
    EXPECT_EQ(pic.at(30, 5).a, 0);

    // Without pixels nothing is drawn.
    KvGeoAttributionsImage empty;
    ASSERT_TRUE(draxel_testing::renderTopView({&empty}, KvGePoint3d(0, 0, 0), KvGePoint3d(100, 40, 0), 100, 40, pic));
    EXPECT_TRUE(std::all_of(pic.pixels.begin(), pic.pixels.end(), [](const KvGiPixelBGRA32& p) { return p.a == 0; }));
}

}  // namespace
