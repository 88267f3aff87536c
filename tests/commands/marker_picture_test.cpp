// Markers placed with GEOMARKLATLONG and labelled in the editor, rendered in a top view: each
// at the pixel its latitude and longitude give in the drawing's coordinate system.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "draxel/editor.h"
#include "draxel/geo_cs.h"
#include "draxel/rx.h"
#include "draxel/text.h"
#include "draxel/viewport.h"
#include "draxel_testing/geo_location.h"
#include "draxel_testing/graphics.h"
#include "draxel_testing/host_testing.h"
#include "draxel_testing/mtext_editor.h"

using namespace draxel_testing;

namespace {

struct Place {
    const wchar_t* name;
    double latitude, longitude;
};

double distance(const KvGiPixelBGRA32& p, int r, int g, int b) {
    return std::sqrt(double((p.r - r) * (p.r - r) + (p.g - g) * (p.g - g) + (p.b - b) * (p.b - b)));
}

bool isWhite(const KvGiPixelBGRA32& p) { return distance(p, 255, 255, 255) < 90; }

}  // namespace

TEST(MarkerPicture, MarkersAndLabelsSitWhereTheirLatitudeAndLongitudeSay) {
    HostOptions o;
    o.moduleFolder = MAPPIX_BIN_DIR;
    HostSession host(o);
    ASSERT_TRUE(kvrxLoadModule(L"Mappix.pgx", false));
    const KvString system = L"EPSG:32631";
    ASSERT_EQ(geolocate(48.8584, 2.2945, system), Drxl::eOk);
    // 25 m markers in a view 1000 m high: 0.6 pixels a metre.
    ASSERT_EQ(setSysVar(L"GEOMARKPOSITIONSIZE", KvResBuf::ofReal(25)), RTNORM);
    KvViewData view;
    view.height = 1000;
    ASSERT_TRUE(setView(2, view));

    const Place places[] = {
        {L"Eiffel Tower", 48.8584, 2.2945},
        {L"Trocadéro", 48.8616, 2.2893},
        {L"Champ de Mars", 48.8556, 2.2986},
    };
    for (const Place& p : places) {
        queueMTextAnswer(KvString(p.name));
        queueAnswers({kvutFormat(L"%.4f", p.latitude), kvutFormat(L"%.4f", p.longitude)});
        ASSERT_TRUE(kvedRunCommand(L"GEOMARKLATLONG"));
    }
    Picture pic;
    ASSERT_TRUE(renderViewport(2, pic));
    std::filesystem::create_directories("test_pictures");
    ASSERT_TRUE(writePng(pic, "test_pictures/markers_paris.png"));

    // Where each place is, from the system's own projection: its offset from the drawing's
    // origin (the Eiffel Tower), in metres.
    KvGePoint3d origin;
    ASSERT_EQ(KvDbGeoCoordinateSystemTransformer::transformPoint(L"LL84", system, KvGePoint3d(2.2945, 48.8584, 0), origin),
              Drxl::eOk);
    KvViewport* vp = viewport(2);
    std::vector<bool> inLabel(pic.pixels.size(), false);
    for (const Place& p : places) {
        SCOPED_TRACE(std::string(p.name, p.name + wcslen(p.name)));
        KvGePoint3d projected;
        ASSERT_EQ(KvDbGeoCoordinateSystemTransformer::transformPoint(L"LL84", system,
                                                                     KvGePoint3d(p.longitude, p.latitude, 0), projected),
                  Drxl::eOk);
        const KvGePoint3d at(projected.x - origin.x, projected.y - origin.y, 0);
        KvGePoint2d px;
        ASSERT_TRUE(kvedCoordFromWorldToPixel(2, at, px));
        px.x -= vp->firstCorner().x;
        // The red dot (5 pixels across its middle) covers the place's pixel.
        const KvGiPixelBGRA32& centre = pic.at(int(px.x), int(px.y));
        EXPECT_LT(distance(centre, 228, 52, 52), 40) << px.x << "," << px.y;
        // The label hangs from its corner 1.5 radii right of and below the marker: 22.5 pixels.
        KvGiTextExtents cap, extents;
        ASSERT_TRUE(kvgiMeasureText(L"H", 1000, cap));
        ASSERT_TRUE(kvgiMeasureText(p.name, 15 / (cap.inkHeight / 1000), extents));
        const int x0 = int(px.x + 22.5) - 2, y0 = int(px.y + 22.5) - 2;
        const int x1 = int(px.x + 22.5 + extents.width) + 2, y1 = int(px.y + 22.5 + 15 + extents.descent) + 2;
        int white = 0;
        for (int y = std::max(0, y0); y <= std::min(pic.height - 1, y1); ++y)
            for (int x = std::max(0, x0); x <= std::min(pic.width - 1, x1); ++x) {
                inLabel[size_t(y) * pic.width + x] = true;
                if (isWhite(pic.at(x, y))) ++white;
            }
        EXPECT_GT(white, 60);
    }
    // No text anywhere else.
    int stray = 0;
    for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x)
            if (!inLabel[size_t(y) * pic.width + x] && isWhite(pic.at(x, y))) ++stray;
    EXPECT_EQ(stray, 0);
}
