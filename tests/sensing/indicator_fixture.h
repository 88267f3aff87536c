#pragma once
// What the indicator tests share: a host with the module's classes and strings, a drawing
// with a geographic location, the position shown through the location document reactor, fixes
// from the sensor stand-in, and pixel searches in rendered viewports.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "document/doc_info.h"
#include "document/location_document_reactor.h"
#include "statusbar/tray_item.h"
#include "draxel/documents.h"
#include "draxel/geo_data.h"
#include "draxel/viewport.h"
#include "draxel_testing/graphics.h"
#include "draxel_testing/host_testing.h"
#include "platform/location_sensor.h"
#include "sensing/current_location_indicator.h"
#include "sensing/location_service.h"
#include "support/geo_data_fixture.h"
#include "support/module_resources.h"
#include "util/runtime/runtime_classes.h"

namespace indicator_test {

// The drawing's location (see GeoDataSpec): 48.8584 N 2.2945 E at the design point (100, 200),
// in metres. The fix lies about 7 m east and 11 m north of it.
constexpr double kLatitude = 48.8585, kLongitude = 2.2946, kAltitude = 0, kRadius = 20;

struct Pixel {
    double x = 0, y = 0;
};

inline bool isBlue(const KvGiPixelBGRA32& p) { return p.b > 80 && p.r < 40 && p.g > 0.55 * p.b && p.g < 0.95 * p.b; }
inline bool isWhiteish(const KvGiPixelBGRA32& p) {
    return p.r > 80 && std::abs(p.r - p.g) < 12 && std::abs(p.g - p.b) < 12;
}

// The pixels of the picture for which the test holds, within a radius of a centre.
inline std::vector<Pixel> pixelsWhere(const draxel_testing::Picture& pic, const std::function<bool(const KvGiPixelBGRA32&)>& test,
                                      Pixel centre = {}, double radius = 1e9) {
    std::vector<Pixel> out;
    for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x) {
            if (std::hypot(x + 0.5 - centre.x, y + 0.5 - centre.y) > radius) continue;
            if (test(pic.at(x, y))) out.push_back({x + 0.5, y + 0.5});
        }
    return out;
}

inline Pixel centroid(const std::vector<Pixel>& pixels) {
    Pixel c;
    for (const Pixel& p : pixels) {
        c.x += p.x / double(pixels.size());
        c.y += p.y / double(pixels.size());
    }
    return c;
}

inline void keepPicture(const draxel_testing::Picture& pic, const std::string& name) {
    std::filesystem::create_directories("test_pictures");
    std::string error;
    EXPECT_TRUE(draxel_testing::writePng(pic, "test_pictures/" + name + ".png", &error)) << error;
}

class IndicatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mappix_test::useModuleResources());
        for (const KvGeoClassInfo& info : kClasses) registerGeoClass(info);
        kvrxBuildClassHierarchy();
        platform::resetLocationSensor();
    }

    void TearDown() override {
        // What the module keeps of a session goes before the host's drawings do, as at unload.
        destroyLocationDocumentReactor();
        destroyLocationService();
        removeGeoTrayItem();
        for (KvApDocument* doc : kvDocManagerPtr()->documents()) KvGeoDocInfo::remove(doc);
        for (const KvGeoClassInfo& info : kClasses) unregisterGeoClass(info.name);
        platform::resetLocationSensor();
        EXPECT_TRUE(draxel_testing::staleTransients().empty());
    }

    static KvApDocument* doc() { return kvDocManagerPtr()->curDocument(); }
    static KvGeoLocationDocumentReactor* reactor() { return KvGeoLocationDocumentReactor::instance(); }

    // Gives the current drawing its location and shows model space from above, centred on the
    // design point, 100 m tall.
    static void locateDrawing(const mappix_test::GeoDataSpec& spec = {}) {
        ASSERT_FALSE(mappix_test::addGeoData(spec).isNull());
        KvViewData view;
        view.target = spec.designPoint;
        view.height = 100;
        ASSERT_TRUE(draxel_testing::setView(2, view));
    }

    // As GEOLOCATEME switching on: the sensor started, the display on, "GEOLOCATEMODE" 1.
    static void showPosition(KvApDocument* document = doc()) {
        KvGeoLocationService* service = KvGeoLocationService::instance();
        ASSERT_NE(service, nullptr);
        if (!service->started()) service->setStarted(service->provider()->start());
        ASSERT_TRUE(service->started());
        reactor()->enableForDocument(document);
        KvGeoDocInfo::get(document)->geoLocateMode.set(1, document);
    }

    // The sensor reports a fix; it arrives at the next pump.
    static void sendFix(double lat = kLatitude, double lon = kLongitude, double alt = kAltitude, double radius = kRadius) {
        platform::sendLocationReport(platform::LocationReport::latLongFix(lat, lon, alt, radius));
        draxel_testing::pump();
    }

    // The usual scene: the located drawing seen from above through the 2-D kernel (a dot),
    // the position shown and a fix arrived; answers viewport 2's indicator.
    static KvGeoCurrentLocationIndicator* showFixInTopView(double altitude = kAltitude) {
        locateDrawing();
        EXPECT_TRUE(draxel_testing::setGraphicsKind(2, draxel_testing::GraphicsKind::k2D));
        showPosition();
        sendFix(kLatitude, kLongitude, altitude, kRadius);
        KvGeoCurrentLocationIndicator* indicator = indicatorIn(2);
        EXPECT_NE(indicator, nullptr);
        return indicator;
    }

    static KvGeoCurrentLocationIndicator* indicatorIn(int viewportNumber) {
        KvViewport* vp = draxel_testing::viewport(viewportNumber);
        return vp ? KvGeoCurrentLocationIndicator::cast(vp->uiElements().findFirstOfKind(12)) : nullptr;
    }

    // The drawing point of a lon/lat/alt, through the drawing's own geographic data.
    static KvGePoint3d drawingPointOf(double lat, double lon, double alt) {
        KvDbObjectId id;
        EXPECT_EQ(kvdbGetGeoDataObjId(kvdbWorkingDatabase(), id), Drxl::eOk);
        KvDbObjectPointer<KvDbGeoData> geo(id, KvDb::kForRead);
        KvGePoint3d p;
        EXPECT_EQ(geo->transformFromLonLatAlt(KvGePoint3d(lon, lat, alt), p), Drxl::eOk);
        return p;
    }

    // Window pixel of a world point in a viewport, as the host converts it.
    static Pixel pixelOf(int viewportNumber, const KvGePoint3d& world) {
        KvGePoint2d p;
        EXPECT_TRUE(kvedCoordFromWorldToPixel(viewportNumber, world, p));
        return {p.x, p.y};
    }

    static draxel_testing::Picture render(int viewportNumber) {
        draxel_testing::Picture pic;
        EXPECT_TRUE(draxel_testing::renderViewport(viewportNumber, pic));
        return pic;
    }

    static constexpr KvGeoClassInfo kClasses[] = {
        {L"KvGeoCurrentLocationIndicator", L"KvGiDrawable", 0, 0, 0, nullptr, nullptr, nullptr},
        {L"KvGeoTransientsIPMonitor", L"KvEdInputPointMonitor", 0, 0, 0, nullptr, nullptr, nullptr},
        {L"KvGeoCurrentLocationIndicatorIPMonitor", L"KvGeoTransientsIPMonitor", 0, 0, 0, nullptr, nullptr, nullptr},
    };

    draxel_testing::HostSession m_host;
};

}  // namespace indicator_test
