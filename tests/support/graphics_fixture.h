#pragma once
// What the graphics tests share: a drawable made of lambdas, test images and pixel searches.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "draxel/gi_draw.h"
#include "draxel/gi_transient.h"
#include "draxel/viewport.h"
#include "draxel_testing/graphics.h"
#include "draxel_testing/host_testing.h"

namespace graphics_test {

// A drawable whose draws are the test's lambdas.
class LambdaDrawable : public KvGiDrawable {
public:
    std::function<bool(KvGiWorldDraw*)> world;
    std::function<void(KvGiViewportDraw*)> viewport;
    bool isPersistent() const override { return false; }
    KvDbObjectId id() const override { return KvDbObjectId(); }

protected:
    uint32_t subSetAttributes(KvGiDrawableTraits*) override { return 0; }
    bool subWorldDraw(KvGiWorldDraw* wd) override { return world ? world(wd) : false; }
    void subViewportDraw(KvGiViewportDraw* vd) override {
        if (viewport) viewport(vd);
    }
};

struct Rgb {
    int r, g, b;
};
inline const Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kYellow{255, 255, 0};

// An image whose four quadrants are red (row 0, left), green (row 0, right), blue and yellow.
struct QuadrantImage {
    QuadrantImage(int w, int h, uint8_t alpha = 255) : pixels(size_t(w) * h), width(w), height(h) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                Rgb c = y < h / 2 ? (x < w / 2 ? kRed : kGreen) : (x < w / 2 ? kBlue : kYellow);
                pixels[size_t(y) * w + x] = KvGiPixelBGRA32{uint8_t(c.b), uint8_t(c.g), uint8_t(c.r), alpha};
            }
    }
    KvGiImageBGRA32 image() { return KvGiImageBGRA32(pixels.data(), uint32_t(width), uint32_t(height)); }
    std::vector<KvGiPixelBGRA32> pixels;
    int width, height;
};

inline double colourDistance(const KvGiPixelBGRA32& p, const Rgb& c) {
    return std::sqrt(double((p.r - c.r) * (p.r - c.r) + (p.g - c.g) * (p.g - c.g) + (p.b - c.b) * (p.b - c.b)));
}

inline bool near(const KvGiPixelBGRA32& p, const Rgb& c, double tolerance = 60) { return colourDistance(p, c) <= tolerance; }

inline Rgb rgbOf(const KvCmEntityColor& c) { return {c.red, c.green, c.blue}; }

inline KvGePoint2d pixelOf(int viewportNumber, const KvGePoint3d& world) {
    KvGePoint2d p;
    EXPECT_TRUE(kvedCoordFromWorldToPixel(viewportNumber, world, p));
    return p;
}

// Pictures the tests leave behind to be looked at.
inline void keepPicture(const draxel_testing::Picture& pic, const std::string& name) {
    std::filesystem::create_directories("test_pictures");
    std::string error;
    EXPECT_TRUE(draxel_testing::writePng(pic, "test_pictures/" + name + ".png", &error)) << error;
}

inline KvGePoint2d operator-(const KvGePoint2d& a, const KvGePoint2d& b) { return {a.x - b.x, a.y - b.y}; }
inline double length(const KvGePoint2d& v) { return std::hypot(v.x, v.y); }

}  // namespace graphics_test
