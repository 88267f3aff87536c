// Position markers and multi-line text as the renderer draws them from the drawing: the
// marker's ring and dot at its position and radius, its label where the label sits, hidden
// while it is being edited.

#include <gtest/gtest.h>

#include <memory>

#include "draxel/geo_marker.h"
#include "draxel/text.h"
#include "support/graphics_fixture.h"

using namespace graphics_test;
using draxel_testing::HostSession;
using draxel_testing::Picture;

namespace {

constexpr int kVp = 2;
const Rgb kMarkerRed{228, 52, 52};
const Rgb kWhite{255, 255, 255};

// A top view of 100 drawing units' height over 600 pixels: 6 pixels a unit, the origin at the
// middle of the 800 x 600 window.
void topView() {
    KvViewData v;
    v.height = 100;
    ASSERT_TRUE(draxel_testing::setView(kVp, v));
}

KvDbObjectId append(KvDbEntity* entity) {
    KvDbObjectPointer<KvDbBlockTableRecord> space(kvdbWorkingDatabase()->modelSpaceId(), KvDb::kForWrite);
    KvDbObjectId id;
    EXPECT_EQ(space->appendKvDbEntity(id, entity), Drxl::eOk);
    entity->close();
    return id;
}

// White pixels inside and outside a pixel box (x0, y0)-(x1, y1).
void countWhite(const Picture& pic, double x0, double y0, double x1, double y1, int& inside, int& outside) {
    inside = outside = 0;
    for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x) {
            if (!near(pic.at(x, y), kWhite, 90)) continue;
            (x >= x0 && x <= x1 && y >= y0 && y <= y1 ? inside : outside)++;
        }
}

KvDbMText label(const KvGePoint3d& at, double height, const KvString& contents) {
    KvDbMText t;
    t.setLocation(at);
    t.setTextHeight(height);
    t.setContents(contents);
    return t;
}

}  // namespace

TEST(MarkerRendering, RingAndDotAtThePositionAndTheLabelBelowItsCorner) {
    HostSession host;
    topView();
    // Radius 5 (30 pixels) at (-20, 10); label 4 high (24 pixels) with its corner at (-12.5, 2.5).
    auto* marker = new KvDbGeoPositionMarker(KvGePoint3d(-20, 10, 0), 5, 2.5);
    const KvDbMText text = label(KvGePoint3d(-12.5, 2.5, 0), 4, L"Summit\\PHut");
    marker->setMText(&text);
    const KvDbObjectId id = append(marker);

    Picture pic;
    ASSERT_TRUE(draxel_testing::renderViewport(kVp, pic));
    keepPicture(pic, "marker");
    const KvGePoint2d centre = pixelOf(kVp, KvGePoint3d(-20, 10, 0));
    EXPECT_EQ(centre.x, 280);
    EXPECT_EQ(centre.y, 240);
    const Rgb background = rgbOf(draxel_testing::modelBackground());
    EXPECT_TRUE(near(pic.at(280, 240), kMarkerRed, 30)) << "the dot";
    EXPECT_TRUE(near(pic.at(280 + 30, 240), kMarkerRed, 90)) << "the ring, right";
    EXPECT_TRUE(near(pic.at(280, 240 - 30), kMarkerRed, 90)) << "the ring, top";
    EXPECT_TRUE(near(pic.at(280 + 20, 240), background, 30)) << "between ring and dot";
    EXPECT_TRUE(near(pic.at(280 + 40, 240), background, 30)) << "outside the ring";

    // Two lines of capitals 24 pixels tall, hanging from the corner at pixel (325, 285), 40
    // pixels from baseline to baseline.
    KvGiTextExtents cap, summit;
    ASSERT_TRUE(kvgiMeasureText(L"H", 1000, cap));
    const double em = 24 / (cap.inkHeight / 1000);
    ASSERT_TRUE(kvgiMeasureText(L"Summit", em, summit));
    int inside = 0, outside = 0;
    countWhite(pic, 325 - 2, 285 - 4, 325 + summit.width + 2, 285 + 24 + 40 + 8, inside, outside);
    EXPECT_GT(inside, 400);
    EXPECT_EQ(outside, 0);
    int firstLine = 0, secondLine = 0, o = 0;
    countWhite(pic, 325 - 2, 285 - 2, 325 + summit.width + 2, 285 + 24 + 2, firstLine, o);
    countWhite(pic, 325 - 2, 285 + 40 - 2, 325 + summit.width + 2, 285 + 64 + 2, secondLine, o);
    EXPECT_GT(firstLine, 200);
    EXPECT_GT(secondLine, 100);

    // While the editor shows the label, the drawing does not.
    {
        KvDbObjectPointer<KvDbGeoPositionMarker> open(id, KvDb::kForWrite);
        open->setMTextVisible(false);
    }
    ASSERT_TRUE(draxel_testing::renderViewport(kVp, pic));
    countWhite(pic, 0, 0, pic.width, pic.height, inside, outside);
    EXPECT_EQ(inside, 0);
    EXPECT_TRUE(near(pic.at(280, 240), kMarkerRed, 30)) << "the marker stays";
}

TEST(MarkerRendering, TextFollowsItsDirectionAndStandsAloneToo) {
    HostSession host;
    topView();
    // A text along world +Y (a UCS turned a quarter), its own entity in the drawing.
    KvDbMText* text = new KvDbMText();
    text->copyFrom(label(KvGePoint3d(0, 0, 0), 5, L"NORTH"));
    text->setDirection(KvGeVector3d(0, 1, 0));
    append(text);
    Picture pic;
    ASSERT_TRUE(draxel_testing::renderViewport(kVp, pic));
    keepPicture(pic, "mtext_turned");
    KvGiTextExtents cap, word;
    ASSERT_TRUE(kvgiMeasureText(L"H", 1000, cap));
    const double em = 30 / (cap.inkHeight / 1000);
    ASSERT_TRUE(kvgiMeasureText(L"NORTH", em, word));
    // Reading upwards from the origin's pixel (400, 300); the capitals hang to the right of it.
    int inside = 0, outside = 0;
    countWhite(pic, 400 - 2, 300 - word.width - 2, 400 + 30 + 2, 300 + 2, inside, outside);
    EXPECT_GT(inside, 300);
    EXPECT_EQ(outside, 0);
}
