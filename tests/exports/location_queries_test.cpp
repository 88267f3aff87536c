// The location queries as another module calls them: the client module maps Mappix by its
// link to it, so it may call them before the host has initialised Mappix, which the setting
// "pgxalctl" then lets it bring up.

#include <algorithm>
#include <functional>
#include <memory>

#include "client_module.h"
#include "draxel/geo_map.h"
#include "draxel/gi_transient.h"
#include "draxel_testing/internal_settings.h"
#include "draxel_testing/task_dialogs.h"
#include "livemap/reactor_fixture.h"

namespace {

namespace dt = draxel_testing;

constexpr int kVp = 2;
// Degrees. The longitude lies within 0 to 6 east, the zone that EPSG:32631 covers.
constexpr double kParisLat = 48.8584, kParisLon = 2.2945;

size_t tilesOf(int number) {
    size_t n = 0;
    for (const dt::TransientRecord& r : dt::transients(number)) n += r.mode == kKvGiMain && r.subMode == -2;
    return n;
}

// Takes one copy of the log, since begin and end must come from the same vector.
size_t eventsNamed(const KvString& event) {
    const std::vector<KvString> events = dt::events();
    return size_t(std::count(events.begin(), events.end(), event));
}

// No host is started in SetUp: each case calls startHost itself and so begins with Mappix not
// loaded.
class LocationQueriesTest : public reactor_test::ImageryServiceTest {
protected:
    void TearDown() override {
        // The host must end first, so that transients it leaves behind are seen by the check
        // below, and before the base class tears down its own part.
        m_host.reset();
        EXPECT_TRUE(dt::takeStaleTransients().empty());
        ImageryServiceTest::TearDown();
    }

    // A drawing in Paris seen from above in two viewports side by side; the user signed in,
    // with "EXPERT" 5 (no consent notice). The module is not loaded.
    void startHost(bool background = false) {
        // make_unique would otherwise build the new session while the old one was still alive, as
        // the old one is released only on assignment.
        m_host.reset();
        dt::HostOptions options;
        options.moduleFolder = MAPPIX_BIN_DIR;
        options.backgroundMode = background;
        m_host = std::make_unique<dt::HostSession>(options);
        dt::setSignedIn(true);
        dt::setSysVar(L"EXPERT", KvResBuf::ofShort(5));
        ASSERT_EQ(dt::geolocate(kParisLat, kParisLon, L"EPSG:32631"), Drxl::eOk);
        KvViewData view;
        // 0.7 drawing units, here metres, for each pixel: a viewport 1000 pixels high shows 700 m.
        view.height = dt::viewport(kVp)->pixelHeight() * 0.7;
        ASSERT_TRUE(dt::setView(kVp, view));
        m_other = dt::splitViewport(kVp, true);
        ASSERT_NE(m_other, 0);
    }
    // The viewport's "GEOMAPMODE", set as the user would; nothing hears of it.
    static void setGeoMapMode(int number, KvGeoMapType type) {
        // The variable is set for the current viewport, so the target has to be made current
        // first; the last viewport set stays current.
        ASSERT_TRUE(dt::activateViewport(number));
        ASSERT_EQ(dt::setSysVar(L"GEOMAPMODE", KvResBuf::ofShort(int16_t(type))), RTNORM);
    }
    void loadClient() {
        // Fetched anew after each startHost, because the table comes from a client module loaded
        // into that host.
        m_client = exports_test::loadClient();
        ASSERT_NE(m_client, nullptr);
    }
    const mappix_client::Api& client() const { return *m_client; }

    std::unique_ptr<dt::HostSession> m_host;
    const mappix_client::Api* m_client = nullptr;
    int m_other = 0;
};

TEST_F(LocationQueriesTest, ACoordinateSystemQueryBringsTheModuleUpOnlyWhenTheHostAllowsIt) {
    struct Case {
        const char* name;
        const wchar_t* csId;
        // Bit 0 permits the load: 1 and 3 have it set, 2 does not.
        int32_t control;  // "pgxalctl"
        bool background;
        bool initialised;  // the host loaded the module before
        // Independent of loads: a usable system is reported as supported even where the module may
        // not be brought up.
        bool supported;
        bool loads;
    };
    const Case cases[] = {
        {"an empty id", L"", 1, false, false, false, false},
        {"a system live maps cannot use", L"EPSG:4326", 1, false, false, false, false},
        {"bit 0 of the setting clear", L"EPSG:32631", 2, false, false, true, false},
        {"background mode", L"EPSG:32631", 1, true, false, true, false},
        {"the module initialised already", L"EPSG:32631", 1, false, true, true, false},
        {"the host lets the caller load it", L"EPSG:32631", 3, false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startHost(c.background);
        ASSERT_TRUE(dt::setInternalSetting(L"pgxalctl", c.control));
        // Both modes are set before Mappix is loaded, so a map that appears later was read from
        // them and not switched on by a change.
        setGeoMapMode(m_other, kOff);
        setGeoMapMode(kVp, kAerial);
        if (c.initialised) {
            ASSERT_TRUE(kvrxLoadModule(L"Mappix.pgx", false));
        }
        loadClient();
        // Clears the loads made during setup, so the count below covers the query alone; in the
        // initialised case it must therefore be 0.
        dt::clearEvents();

        EXPECT_EQ(client().isGeoCsSupported(c.csId), c.supported);
        EXPECT_EQ(eventsNamed(L"loadModule Mappix.pgx"), c.loads ? 1u : 0u);
        const bool up = c.loads || c.initialised;
        EXPECT_EQ(kvrxServiceIsRegistered(L"Mappix"), up);
        // The live-map queries are found once the module's service is there.
        ASSERT_EQ(client().resolve(), up);
        if (!up) {
            // Idle passes give a delayed load or map the chance to show itself before the viewport
            // is checked for being empty.
            for (int pass = 0; pass < 10; ++pass) dt::pump();
            EXPECT_TRUE(dt::transients(kVp).empty());
            continue;
        }
        EXPECT_EQ(kvrxDynamicLinker()->getSymbolAddress(L"Mappix", "isGeoCsSupported"), client().linkedIsGeoCsSupported)
            << "the linker finds the function the client is linked to";
        EXPECT_EQ(client().getLiveMapType(dt::viewport(m_other)), kOff);
        // A plain load by the host leaves the map off although the viewport's mode is aerial; maps
        // are switched on when the query itself brings the module up.
        if (!c.loads) {
            EXPECT_EQ(client().getLiveMapType(dt::viewport(kVp)), kOff) << "no viewport changed";
            continue;
        }
        // Each visible viewport's map follows its "GEOMAPMODE", and fills.
        EXPECT_EQ(client().getLiveMapType(dt::viewport(kVp)), kAerial);
        int batches = 0;
        ASSERT_EQ(client().registerDownloadCompletedReactor(dt::viewport(kVp), &batches), 1);
        // Tiles are counted only after a batch has closed, as they arrive while the host is
        // pumped.
        ASSERT_TRUE(exports_test::pumpUntil([&] { return batches > 0; }));
        EXPECT_GT(tilesOf(kVp), 0u);
        EXPECT_EQ(tilesOf(m_other), 0u);
    }
}

TEST_F(LocationQueriesTest, MapImagesMayBeUpdatedOnlyInALocatedDrawingWithOnlineMapsAllowed) {
    struct Case {
        const char* name;
        // Run last, after the host is up in Paris and signed in, so each case changes just the one
        // condition it names.
        std::function<void()> arrange;
        bool allowed;
        // Whether the query got as far as asking if online maps may be used. A missing drawing, a
        // missing location or an unusable system ends it earlier; sign-in and online services are
        // judged by that gate.
        bool gateAsked;
    };
    const Case cases[] = {
        {"a drawing in Paris, signed in", [] {}, true, true},
        {"no drawing", [] { dt::closeDocument(kvDocManagerPtr()->curDocument()); }, false, false},
        {"a drawing without a location", [] { dt::newDocument(L"Drawing2.dwg"); }, false, false},
        {"a system live maps cannot use",
         [] { ASSERT_EQ(dt::geolocate(kParisLat, kParisLon, L"EPSG:4326"), Drxl::eOk); }, false, false},
        {"signed out, and the sign-in not completed",
         [] {
             dt::setSignedIn(false);
             // Signing out alone isn't enough, since a sign-in that succeeded during the query
             // could still allow the update.
             dt::setSignInSucceeds(false);
         },
         false, true},
        {"no online services", [] { dt::setCloudSupported(false); }, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startHost();
        ASSERT_TRUE(kvrxLoadModule(L"Mappix.pgx", false));
        loadClient();
        c.arrange();
        EXPECT_EQ(client().isGeomapImageUpdateAllowed(), c.allowed);
        // Read after the query, because it reports what that call did.
        EXPECT_EQ(KvGeoMapUtil::hasRunCanUseMaps(), c.gateAsked);
        EXPECT_TRUE(dt::taskDialogs().empty()) << "no consent notice with EXPERT 5";
        EXPECT_EQ(kvrxDynamicLinker()->getSymbolAddress(L"Mappix", "isGeomapImageUpdateAllowed"),
                  client().linkedIsGeomapImageUpdateAllowed);
    }
}

}  // namespace
