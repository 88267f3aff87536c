#pragma once
// The live-map commands as the user runs them: the module loaded by a started host, the
// sample imagery service on loopback (a process of its own), the user signed in with
// "EXPERT" 5 (no consent notice), and a drawing in Paris seen straight from above, about
// 0.7 metres a pixel. What the commands did is read where the host shows it: the command
// line, the viewports' transients, UI elements and pictures, the drawing and its undo steps.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "draxel/db.h"
#include "draxel/editor.h"
#include "draxel/geo_data.h"
#include "draxel/geo_map.h"
#include "draxel/gi_transient.h"
#include "draxel/rx.h"
#include "draxel/sysvars.h"
#include "draxel/viewport.h"
#include "draxel_testing/editor_state.h"
#include "draxel_testing/geo_location.h"
#include "draxel_testing/graphics.h"
#include "draxel_testing/host_testing.h"
#include "draxel_testing/undo.h"
#include "draxel_testing/web_services.h"
#include "livemap/reactor_fixture.h"
#include "platform/location_sensor.h"
#include "support/live_map_wait.h"

namespace commands_test {

namespace dt = draxel_testing;

constexpr int kVp = 2;
// How the host keeps the current-location indicator in a viewport's UI-element list.
constexpr int kIndicatorKind = 12;
constexpr double kParisLat = 48.8584, kParisLon = 2.2945;

inline std::string narrow(const KvString& s) { return std::string(s.begin(), s.end()); }

inline size_t count(const KvString& text, const KvString& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != KvString::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

class CommandsTest : public reactor_test::ImageryServiceTest {
protected:
    void SetUp() override {
        ImageryServiceTest::SetUp();
        if (HasFatalFailure()) return;
        platform::resetLocationSensor();
        dt::HostOptions options;
        options.moduleFolder = MAPPIX_BIN_DIR;
        m_host = std::make_unique<dt::HostSession>(options);
        dt::setSignedIn(true);
        dt::setSysVar(L"EXPERT", KvResBuf::ofShort(5));
        ASSERT_TRUE(kvrxLoadModule(L"Mappix.pgx", false));
        ASSERT_EQ(dt::geolocate(kParisLat, kParisLon, L"EPSG:32631"), Drxl::eOk);
        topView(kVp);
    }
    void TearDown() override {
        m_host.reset();
        EXPECT_TRUE(dt::takeStaleTransients().empty());
        platform::resetLocationSensor();
        ImageryServiceTest::TearDown();
    }

    // Straight down at the drawing's origin, 0.7 metres a pixel.
    static void topView(int number) {
        KvViewData view;
        view.height = dt::viewport(number)->pixelHeight() * 0.7;
        ASSERT_TRUE(dt::setView(number, view));
    }

    // Runs the command with its answers (an empty one is Enter); answers what it printed.
    static KvString run(const KvString& name, const std::vector<KvString>& answers = {}) {
        dt::queueAnswers(answers);
        dt::clearTranscript();
        EXPECT_TRUE(kvedRunCommand(name)) << narrow(name);
        EXPECT_EQ(dt::pendingAnswers(), 0u) << narrow(name) << ": every answer taken";
        return dt::transcript();
    }

    static KvDbObjectId idOf(int number) {
        KvViewport* vp = dt::viewport(number);
        return vp->vpRecId().isNull() ? vp->vportEntityId() : vp->vpRecId();
    }
    static int16_t geoMapModeOf(int number) { return dt::viewport(number)->geoMapMode(); }
    static int16_t sysVar(const wchar_t* name) {
        KvResBuf value;
        return kvedGetVar(name, &value) == RTNORM ? value.rint : int16_t(-1);
    }
    static bool hasGeoData() {
        KvDbObjectId id;
        return kvdbGetGeoDataObjId(kvdbWorkingDatabase(), id) == Drxl::eOk;
    }
    static bool showsIndicator(int number = kVp) {
        return dt::viewport(number)->uiElements().findFirstOfKind(kIndicatorKind) != nullptr;
    }

    static size_t tilesOf(int number) {
        size_t n = 0;
        for (const dt::TransientRecord& r : dt::transients(number)) n += r.mode == kKvGiMain && r.subMode == -2;
        return n;
    }
    static size_t overlaysOf(int number) {
        size_t n = 0;
        for (const dt::TransientRecord& r : dt::transients(number)) n += r.mode == kKvGiDirectShortTerm && r.subMode == 112;
        return n;
    }
    // Runs the host's loop until the viewports' maps have come in: a batch of each map's
    // downloads has finished and none is downloading (the module's own callbacks say so), and
    // its tiles are shown.
    static bool waitForMaps(const std::vector<int>& numbers) {
        if (!test_support::waitForLiveMaps(numbers)) return false;
        for (int n : numbers)
            if (tilesOf(n) == 0) return false;
        return true;
    }
    static bool waitForMap(int number) { return waitForMaps({number}); }
    // Runs the host's loop a while (the idle passes that would rebuild a map).
    static void settle(int passes = 10) {
        for (int i = 0; i < passes; ++i) {
            dt::waitForPostedTasks(5);
            dt::pump();
        }
    }
    // Share of the viewport's picture that is not the model background.
    static double mapCoverage(int number) {
        dt::Picture picture;
        if (!dt::renderViewport(number, picture)) return 0;
        const KvCmEntityColor bg = dt::modelBackground();
        size_t covered = 0;
        for (const KvGiPixelBGRA32& p : picture.pixels) covered += !(p.r == bg.red && p.g == bg.green && p.b == bg.blue);
        return double(covered) / double(picture.pixels.size());
    }

    // GEOMAP Aerial in the viewport, and its map filled.
    void liveMapOn(int number = kVp, const KvString& type = L"Aerial") {
        ASSERT_TRUE(dt::activateViewport(number));
        run(L"GEOMAP", {type});
        ASSERT_TRUE(waitForMap(number));
    }

    // The map images of the drawing, erased or not.
    static std::vector<KvDbGeoMap*> mapImages(bool withErased = false) {
        std::vector<KvDbGeoMap*> maps;
        kvdbWorkingDatabase()->forEachObject([&](KvDbObject* obj) {
            if (auto* map = dynamic_cast<KvDbGeoMap*>(obj); map && (withErased || !map->isErased())) maps.push_back(map);
        });
        return maps;
    }

    std::unique_ptr<dt::HostSession> m_host;
};

}  // namespace commands_test
