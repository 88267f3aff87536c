// The map dialog in a real browser: the page "geo_map.html" in headless Chromium, showing the
// sample imagery service's tiles, driven by clicks and typing as a user would drive it.

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "imagery_service.h"
#include "platform/browser_process.h"
#include "platform/shell_open.h"
#include "support/https_server.h"
#include "support/map_dialog_env.h"
#include "util/host/time_zones.h"
#include "util/text/utf8.h"

namespace fs = std::filesystem;
using namespace draxel_testing;

namespace {

constexpr double kParisLat = 48.8584, kParisLon = 2.2945;

class MapPageTest : public mappix_test::MapDialogEnv {
protected:
    void SetUp() override {
        MapDialogEnv::SetUp();
        char dir[] = "/tmp/mappix-map-page-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
        imagery::Options options;
        options.outDir = m_dir;
        options.pageDir = std::string(MAPPIX_BIN_DIR) + "/geo_map";
        options.productKey = toUtf8(kvHostProductRegistryKey());
        m_service = std::make_unique<imagery::ImageryService>(options);
        std::string error;
        ASSERT_TRUE(m_service->start(&error)) << error;
        ASSERT_TRUE(platform::registryLoadFile(m_service->registryPath(), &error)) << error;
        setBrowserHeadless(true);
        // Addresses handed to the user's browser land in a file.
        m_opened = m_dir + "/opened.txt";
        const std::string opener = m_dir + "/opener.sh";
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << m_opened << "'\n";
        fs::permissions(opener, fs::perms::owner_all);
        platform::setShellOpener(opener);
    }
    void TearDown() override {
        const std::vector<BrowserRecord> started = startedBrowsers();
        MapDialogEnv::TearDown();  // deletes the dialog and with it the browser
        // No browser process and no profile folder outlives its window.
        for (const BrowserRecord& b : started) {
            EXPECT_FALSE(platform::processAlive(b.pid)) << b.pid;
            EXPECT_FALSE(platform::anyProcessMentions(b.profileFolder)) << b.profileFolder;
            EXPECT_FALSE(fs::exists(b.profileFolder)) << b.profileFolder;
        }
        platform::waitForShellOpens();
        platform::setShellOpener("");
        m_service.reset();
        imagery::releaseFontCaches();
        fs::remove_all(m_dir);
    }

    // A record as if read from a file at the place; online maps usable unless offline.
    void placeRecord(double lat, double lon, bool online = true) {
        KvGeoLocationRecord r;
        r.fromFile = true;
        r.setSignedLatitude(lat);
        r.setSignedLongitude(lon);
        r.unit = 6;
        r.onlineMapsUsable = online;
        r.designPoint = KvGePoint3d(10, 20, 0);
        dialog().locationRecord() = r;
    }

    // Runs the dialog with the user's steps; a step that fails cancels the run.
    int runSteps(std::function<bool()> steps) {
        return runWith([this, steps] {
            if (!steps() || HasFailure()) PostMessageW(dialog().GetSafeHwnd(), KvGeoLocationMapDlg::kCancelMessage, 0, 0);
        });
    }

    // runSteps for a run that might never end: after the bound the host's quit message ends
    // its loop, and the run answers the end state it had (-1 for a first run).
    int runStepsWithin(int seconds, std::function<bool()> steps) {
        std::mutex lock;
        std::condition_variable wake;
        bool done = false;
        std::thread guard([&] {
            std::unique_lock held(lock);
            if (!wake.wait_for(held, std::chrono::seconds(seconds), [&] { return done; })) PostQuitMessage(0);
        });
        const int result = runSteps(std::move(steps));
        {
            std::lock_guard held(lock);
            done = true;
        }
        wake.notify_all();
        guard.join();
        return result;
    }

    static std::string eval(const std::string& js) {
        std::string result, error;
        EXPECT_TRUE(pageEval(js, &result, &error)) << js << ": " << error;
        return result;
    }
    static double number(const std::string& js) { return std::stod(eval(js)); }
    static bool settled() {
        std::string result, error;
        EXPECT_TRUE(pageWaitLoaded());
        const bool ok = pageEval("geoMap.ready.then(() => geoMap.whenSettled())", &result, &error);
        EXPECT_TRUE(ok) << error;
        return ok;
    }
    // Clicks the middle of the element the selector finds.
    static bool clickOn(const std::string& selector) {
        const std::string at = "(() => { const r = document.querySelector(" + jsString(selector) +
                               ").getBoundingClientRect(); return ";
        const double x = number(at + "r.left + r.width / 2; })()");
        const double y = number(at + "r.top + r.height / 2; })()");
        return pageClick(x, y);
    }
    static std::string jsString(const std::string& s) {
        mappix_test::Json j(cJSON_CreateString(s.c_str()));
        char* text = cJSON_PrintUnformatted(j.get());
        std::string out = text;
        cJSON_free(text);
        return out;
    }
    std::string opened() {
        platform::waitForShellOpens();
        std::ifstream in(m_opened);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string m_dir, m_opened;
    std::unique_ptr<imagery::ImageryService> m_service;
};

// Web Mercator: the longitude and latitude of a pixel of the map, given the map's centre and zoom.
void pixelToLonLat(double centerLat, double centerLon, int zoom, double dx, double dy, double& lat, double& lon) {
    const double world = 256.0 * std::ldexp(1.0, zoom);
    const double cx = (centerLon + 180.0) / 360.0 * world;
    const double s = std::sin(centerLat * M_PI / 180.0);
    const double cy = (0.5 - std::log((1 + s) / (1 - s)) / (4 * M_PI)) * world;
    lon = (cx + dx) / world * 360.0 - 180.0;
    lat = std::atan(std::sinh(M_PI * (1 - 2 * (cy + dy) / world))) * 180.0 / M_PI;
}

TEST_F(MapPageTest, TilesShowAndAClickPlacesThePinWhereThePixelIs) {
    placeRecord(kParisLat, kParisLon);
    double expectLat = 0, expectLon = 0, pixelDegrees = 0;
    std::string csShown;
    const int result = runSteps([&] {
        if (!settled()) return false;
        EXPECT_EQ(eval("geoMap.state().online"), "true");
        EXPECT_EQ(eval("geoMap.state().pinned"), "true");
        EXPECT_GT(m_service->tileRequests(), 0);

        // The tiles are drawn: the map's pixels are not the empty map's background.
        std::vector<uint8_t> rgba;
        int w = 0, h = 0;
        EXPECT_TRUE(pageScreenshotRgba(rgba, w, h));
        const double left = number("document.getElementById('map').getBoundingClientRect().left");
        const double top = number("document.getElementById('map').getBoundingClientRect().top");
        const double width = number("document.getElementById('map').getBoundingClientRect().width");
        const double height = number("document.getElementById('map').getBoundingClientRect().height");
        int background = 0, samples = 0;
        double sum = 0, sumSquares = 0;
        for (int y = static_cast<int>(top) + 60; y < static_cast<int>(top + height) - 40; y += 7)
            for (int x = static_cast<int>(left) + 60; x < static_cast<int>(left + width) - 10; x += 7) {
                const uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
                if (p[0] == 0xdf && p[1] == 0xe5 && p[2] == 0xec) ++background;  // the empty map
                const double v = p[0] + p[1] + p[2];
                sum += v;
                sumSquares += v * v;
                ++samples;
            }
        EXPECT_GT(samples, 1000);
        EXPECT_LT(background, samples / 50) << "the map shows no tiles";
        const double mean = sum / samples;
        EXPECT_GT(sumSquares / samples - mean * mean, 100.0) << "the map is one flat colour";

        // A click at a pixel of the map puts the pin at that pixel's place.
        const double dx = -150, dy = 90;
        const double centerLat = number("geoMap.map.getCenter().lat");
        const double centerLon = number("geoMap.map.getCenter().lng");
        const int zoom = static_cast<int>(number("geoMap.map.getZoom()"));
        pixelToLonLat(centerLat, centerLon, zoom, dx, dy, expectLat, expectLon);
        pixelDegrees = 360.0 / (256.0 * std::ldexp(1.0, zoom));
        if (!pageClick(left + width / 2 + dx, top + height / 2 + dy) || !settled()) return false;
        EXPECT_NEAR(number("geoMap.state().lat"), expectLat, pixelDegrees);
        EXPECT_NEAR(number("geoMap.state().lon"), expectLon, pixelDegrees);
        // The systems of that place fill the list.
        EXPECT_NE(eval("geoMap.state().systems").find("\"EPSG:32631\""), std::string::npos);
        // The pin taken by its head and dragged in small moves: it lands where it was let go,
        // less the few pixels the map waits for before it takes a press for a drag.
        const double pinX = left + width / 2 + dx, pinY = top + height / 2 + dy;
        if (!pageDrag(pinX, pinY - 25, pinX + 80, pinY - 25 - 60, 50) || !settled()) return false;
        double dragLat = 0, dragLon = 0;
        pixelToLonLat(centerLat, centerLon, zoom, dx + 80, dy - 60, dragLat, dragLon);
        EXPECT_NEAR(number("geoMap.state().lat"), dragLat, 4 * pixelDegrees);
        EXPECT_NEAR(number("geoMap.state().lon"), dragLon, 4 * pixelDegrees);
        expectLat = number("geoMap.state().lat");
        expectLon = number("geoMap.state().lon");
        csShown = eval("geoMap.state().csId");
        // The road map, then OK.
        return clickOn(".map-type[data-type='Road']") && settled() && clickOn("#ok");
    });
    ASSERT_EQ(result, 1);
    const KvGeoLocationRecord& r = dialog().locationRecord();
    EXPECT_NEAR(r.signedLatitude(), expectLat, pixelDegrees);
    EXPECT_NEAR(r.signedLongitude(), expectLon, pixelDegrees);
    EXPECT_EQ("\"" + toUtf8(r.coordinateSystemId) + "\"", csShown);
    EXPECT_FALSE(r.coordinateSystemId.empty());
    EXPECT_EQ(r.unit, 6);
    EXPECT_EQ(r.elevation, 0);
    EXPECT_EQ(r.designPoint.x, 10);  // not the page's
    EXPECT_EQ(dialog().mapSettings().mapType, L"Road");
    EXPECT_EQ(dialog().mapSettings().timezone, 0);
    EXPECT_GT(dialog().mapSettings().northwestLat, dialog().mapSettings().southeastLat);
    EXPECT_EQ(kvuiWindowText(dialog().GetSafeHwnd()), L"Geographic Location");
}

TEST_F(MapPageTest, TypedDegreesMinutesAndSeconds) {
    // A drawing without geographic data: no place in the query, no pin, OK waits for one.
    dialog().locationRecord() = KvGeoLocationRecord();
    kvdbWorkingDatabase()->setInsunits(2);
    const int result = runSteps([&] {
        if (!settled()) return false;
        EXPECT_EQ(eval("geoMap.state().pinned"), "false");
        EXPECT_EQ(eval("document.getElementById('ok').disabled"), "true");
        EXPECT_EQ(eval("document.getElementById('unit').value"), "\"2\"");
        // A latitude out of range is refused and says so.
        if (!clickOn("#latitude") || !pageType("95d0'0\"N") || !pagePressKey("Tab") || !settled()) return false;
        EXPECT_EQ(eval("document.getElementById('latitude-error').hidden"), "false");
        if (!pageEval("document.getElementById('latitude').select()", nullptr)) return false;
        if (!pageType("48d51'29.6\"N") || !pagePressKey("Tab")) return false;
        if (!pageType("2\u00b017'40.2\" E") || !pagePressKey("Tab")) return false;
        if (!clickOn("#elevation") || !pageEval("document.getElementById('elevation').select()", nullptr) ||
            !pageType("35.5") || !pagePressKey("Tab") || !settled())
            return false;
        EXPECT_EQ(eval("document.getElementById('latitude-error').hidden"), "true");
        EXPECT_EQ(eval("geoMap.state().pinned"), "true");
        return clickOn("#ok");
    });
    ASSERT_EQ(result, 1);
    const KvGeoLocationRecord& r = dialog().locationRecord();
    EXPECT_NEAR(r.signedLatitude(), 48 + 51 / 60.0 + 29.6 / 3600, 1e-9);
    EXPECT_NEAR(r.signedLongitude(), 2 + 17 / 60.0 + 40.2 / 3600, 1e-9);
    EXPECT_EQ(r.elevation, 35.5);
    EXPECT_FALSE(r.coordinateSystemId.empty());
    EXPECT_EQ(r.unit, 2);
}

TEST_F(MapPageTest, CancelChangesNothing) {
    placeRecord(-33.8568, 151.2153);
    dialog().locationRecord().coordinateSystemId = L"EPSG:32756";
    const KvGeoLocationRecord before = dialog().locationRecord();
    // The page's own Cancel, after a new place was clicked.
    EXPECT_EQ(runSteps([&] { return settled() && pageClick(100, 150) && settled() && clickOn("#cancel"); }), 2);
    // The dialog's cancel asks the page to close, and the page answers cancel.
    EXPECT_EQ(runSteps([&] {
                  return settled() && PostMessageW(dialog().GetSafeHwnd(), WM_COMMAND, IDCANCEL, 0) != 0;
              }),
              2);
    const KvGeoLocationRecord& r = dialog().locationRecord();
    EXPECT_EQ(r.signedLatitude(), before.signedLatitude());
    EXPECT_EQ(r.signedLongitude(), before.signedLongitude());
    EXPECT_EQ(r.coordinateSystemId, before.coordinateSystemId);
    EXPECT_TRUE(dialog().mapSettings().mapType.empty());
    EXPECT_EQ(liveBrowsers().size(), 1u);  // hidden, not closed, between runs
}

TEST_F(MapPageTest, OfflineTheMapStaysHiddenAndCoordinatesCanBeTyped) {
    dialog().locationRecord() = KvGeoLocationRecord();
    dialog().locationRecord().onlineMapsUsable = false;
    const int result = runSteps([&] {
        if (!settled()) return false;
        EXPECT_EQ(eval("geoMap.state().offlineShown"), "true");
        EXPECT_EQ(eval("geoMap.state().online"), "false");
        // Asking for the map goes to the access gate, which does not allow it yet.
        if (!clickOn("#use-map") || !settled()) return false;
        EXPECT_EQ(eval("geoMap.state().offlineShown"), "true");
        EXPECT_NE(eval("document.getElementById('offline-text').textContent").find("not available"), std::string::npos);
        if (!clickOn("#latitude") || !pageType("-12.0464") || !pagePressKey("Tab") || !pageType("-77.0428") ||
            !pagePressKey("Tab") || !settled())
            return false;
        return clickOn("#ok");
    });
    ASSERT_EQ(result, 1);
    EXPECT_NEAR(dialog().locationRecord().signedLatitude(), -12.0464, 1e-12);
    EXPECT_NEAR(dialog().locationRecord().signedLongitude(), -77.0428, 1e-12);
    EXPECT_EQ(m_service->tileRequests(), 0);
}

TEST_F(MapPageTest, ALaterRunRefreshesThePageOrLoadsItAgain) {
    placeRecord(kParisLat, kParisLon);
    ASSERT_EQ(runSteps([&] {
                  return settled() && pageEval("window.firstDocument = true", nullptr) &&
                         PostMessageW(dialog().GetSafeHwnd(), KvGeoLocationMapDlg::kCancelMessage, 0, 0) != 0;
              }),
              2);
    // Online: the loaded page takes the new address.
    placeRecord(35.6586, 139.7454);
    ASSERT_EQ(runSteps([&] {
                  if (!settled()) return false;
                  EXPECT_EQ(eval("window.firstDocument === true"), "true");
                  EXPECT_NEAR(number("geoMap.state().lat"), 35.6586, 1e-9);
                  EXPECT_NEAR(number("geoMap.state().lon"), 139.7454, 1e-9);
                  // The time zone of a place from a file follows its longitude.
                  EXPECT_EQ(eval("geoMap.state().timezone"), "\"9000\"");
                  return clickOn("#ok");
              }),
              1);
    EXPECT_NEAR(dialog().locationRecord().signedLatitude(), 35.6586, 1e-9);
    EXPECT_EQ(dialog().mapSettings().timezone, 9000);
    // Offline: the window loads the new address.
    placeRecord(kParisLat, kParisLon, false);
    ASSERT_EQ(runSteps([&] {
                  if (!pageWaitLoaded() || !settled()) return false;
                  EXPECT_EQ(eval("window.firstDocument === undefined"), "true");
                  EXPECT_EQ(eval("geoMap.state().offlineShown"), "true");
                  return clickOn("#cancel");
              }),
              2);
    EXPECT_EQ(startedBrowsers().size(), 1u);
}

TEST_F(MapPageTest, OnlyTheDialogsOwnPageIsAnsweredAndLinksLeaveThroughTheUsersBrowser) {
    placeRecord(kParisLat, kParisLon);
    const std::string other = m_dir + "/other.html";
    std::ofstream(other) << "<!DOCTYPE html><title>other</title><p>another page</p>";
    const std::string ask = "draxelHost.object('Kv_Geo').call('getUnits', '{}')"
                            ".then(t => JSON.parse(t).units.length, e => 'status ' + e.status)";
    const int result = runSteps([&] {
        if (!settled()) return false;
        EXPECT_EQ(eval(ask), "11");
        // The attribution's link and a script leading the page away: both go to the user's
        // browser, and the page stays.
        if (!clickOn(".leaflet-control-attribution a")) return false;
        if (!pageEval("location.href = 'https://www.example.org/elsewhere'; 1", nullptr)) return false;
        // The browser tells of the navigation on its own time; frames go by until it has.
        for (int frame = 0; frame < 600 && opened().find("elsewhere") == std::string::npos; ++frame)
            if (!pageEval("new Promise(r => requestAnimationFrame(() => r(1)))", nullptr)) return false;
        if (!settled()) return false;
        EXPECT_NE(pageUrl().find("/geo_map.html?"), std::string::npos) << pageUrl();
        // Another document in the window is not answered.
        dialog().browserWindow()->navigateTo(fromUtf8("file://" + other).c_str());
        if (!pageWaitLoaded()) return false;
        EXPECT_EQ(eval("document.title"), "\"other\"");
        EXPECT_EQ(eval(ask), "\"status 2\"");
        return PostMessageW(dialog().GetSafeHwnd(), KvGeoLocationMapDlg::kCancelMessage, 0, 0) != 0;
    });
    EXPECT_EQ(result, 2);
    const std::string links = opened();
    EXPECT_NE(links.find("https://leafletjs.com"), std::string::npos) << links;
    EXPECT_NE(links.find("https://www.example.org/elsewhere"), std::string::npos) << links;
}

TEST_F(MapPageTest, APageThatDoesNotLoadOrDoesNotAnswerStillLetsTheDialogClose) {
    // A folder without the page: the window shows the browser's error page.
    const std::string empty = m_dir + "/no-page";
    fs::create_directory(empty);
    setSetting(L"GeoHtmlFolder", fromUtf8(empty));
    placeRecord(kParisLat, kParisLon);
    const KvGeoLocationRecord before = dialog().locationRecord();
    clearTranscript();
    EXPECT_EQ(runStepsWithin(60, [&] {
                  pageWaitLoaded(10000);
                  EXPECT_EQ(pageUrl().find("/geo_map.html?"), std::string::npos) << pageUrl();
                  return PostMessageW(dialog().GetSafeHwnd(), WM_KEYDOWN, VK_ESCAPE, 0) != 0;
              }),
              2);
    EXPECT_TRUE(IsWindowEnabled(kdsw_drxlMainWnd()));
    EXPECT_NE(transcript().find(L"The map page could not be shown."), KvString::npos) << toUtf8(transcript());
    EXPECT_EQ(dialog().locationRecord().signedLatitude(), before.signedLatitude());

    // The page itself, but one whose close goes nowhere: the dialog stops waiting for it.
    setSetting(L"GeoHtmlFolder", fromUtf8(std::string(MAPPIX_BIN_DIR) + "/geo_map"));
    placeRecord(kParisLat, kParisLon, false);  // offline: the window loads the address again
    clearTranscript();
    EXPECT_EQ(runStepsWithin(60, [&] {
                  return pageWaitLoaded() && settled() && pageEval("window.closeDialog = () => {}; 1", nullptr) &&
                         PostMessageW(dialog().GetSafeHwnd(), WM_CLOSE, 0, 0) != 0;
              }),
              2);
    EXPECT_TRUE(IsWindowEnabled(kdsw_drxlMainWnd()));
    EXPECT_NE(transcript().find(L"The map page could not be shown."), KvString::npos) << toUtf8(transcript());

    // A page that answers its close says nothing of the kind.
    clearTranscript();
    EXPECT_EQ(runStepsWithin(60, [&] {
                  return pageWaitLoaded() && settled() && PostMessageW(dialog().GetSafeHwnd(), WM_CLOSE, 0, 0) != 0;
              }),
              2);
    EXPECT_EQ(transcript().find(L"could not be shown"), KvString::npos) << toUtf8(transcript());
}

TEST_F(MapPageTest, AnOkOrCancelOfAnEndedRunDoesNotEndTheNextOne) {
    placeRecord(kParisLat, kParisLon);
    // OK while the page still reports a new place, then Escape: the run is cancelled, and the
    // OK that was waiting for the report is nobody's.
    ASSERT_EQ(runStepsWithin(60, [&] {
                  return settled() &&
                         pageEval("geoMap.map.fire('click', { latlng: L.latLng(10, 20) });"
                                  "document.getElementById('ok').click();"
                                  "document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })); 1",
                                  nullptr);
              }),
              2);
    // Cancel and OK in quick succession.
    ASSERT_EQ(runStepsWithin(60, [&] {
                  return settled() && pageEval("document.getElementById('cancel').click();"
                                               "document.getElementById('ok').click(); 1",
                                               nullptr);
              }),
              2);
    // The next run ends as its user ends it.
    EXPECT_EQ(runStepsWithin(60, [&] {
                  return settled() &&
                         PostMessageW(dialog().GetSafeHwnd(), KvGeoLocationMapDlg::kCancelMessage, 0, 0) != 0;
              }),
              2);
    EXPECT_NEAR(dialog().locationRecord().signedLatitude(), kParisLat, 1e-12);
    EXPECT_NEAR(dialog().locationRecord().signedLongitude(), kParisLon, 1e-12);
}

TEST_F(MapPageTest, APlaceTheUserChoosesBringsItsTimeZoneUnlessOneWasChosen) {
    // A new drawing at UTC, no place yet: typing Sydney proposes Sydney's zone.
    kvdbWorkingDatabase()->setTimeZone(0);
    dialog().locationRecord() = KvGeoLocationRecord();
    int sydney = 0, lima = 0;
    ASSERT_TRUE(timeZoneForLongitude(sydney, 151.2153));
    ASSERT_TRUE(timeZoneForLongitude(lima, -77.0428));
    ASSERT_NE(sydney, 0);
    ASSERT_EQ(runStepsWithin(120, [&] {
                  if (!settled()) return false;
                  EXPECT_EQ(eval("geoMap.state().timezone"), "\"0\"");
                  if (!clickOn("#latitude") || !pageType("-33.8568") || !pagePressKey("Tab") || !pageType("151.2153") ||
                      !pagePressKey("Tab") || !settled())
                      return false;
                  EXPECT_EQ(eval("geoMap.state().timezone"), "\"" + std::to_string(sydney) + "\"");
                  // A click elsewhere follows the place too.
                  if (!pageEval("geoMap.map.fire('click', { latlng: L.latLng(-12.0464, -77.0428) }); 1", nullptr) ||
                      !settled())
                      return false;
                  EXPECT_EQ(eval("geoMap.state().timezone"), "\"" + std::to_string(lima) + "\"");
                  if (!pageEval("geoMap.map.fire('click', { latlng: L.latLng(-33.8568, 151.2153) }); 1", nullptr) ||
                      !settled())
                      return false;
                  return clickOn("#ok");
              }),
              1);
    EXPECT_EQ(dialog().mapSettings().timezone, sydney);

    // A zone the user chose stays whatever place follows.
    dialog().locationRecord() = KvGeoLocationRecord();
    ASSERT_EQ(runStepsWithin(120, [&] {
                  if (!settled()) return false;
                  if (!pageEval("(() => { const s = document.getElementById('timezone'); s.value = '-5000'; "
                                "s.dispatchEvent(new Event('change')); return 1; })()",
                                nullptr))
                      return false;
                  if (!pageEval("geoMap.map.fire('click', { latlng: L.latLng(-33.8568, 151.2153) }); 1", nullptr) ||
                      !settled())
                      return false;
                  EXPECT_EQ(eval("geoMap.state().timezone"), "\"-5000\"");
                  return clickOn("#ok");
              }),
              1);
    EXPECT_EQ(dialog().mapSettings().timezone, -5000);
}

TEST_F(MapPageTest, ABrowserThatDiesEndsTheRun) {
    placeRecord(kParisLat, kParisLon);
    const int result = runSteps([&] {
        if (!settled() || liveBrowsers().empty()) return false;
        kill(liveBrowsers().front().pid, SIGKILL);
        return true;
    });
    EXPECT_EQ(result, 2);
    EXPECT_TRUE(IsWindowEnabled(kdsw_drxlMainWnd()));
}

TEST_F(MapPageTest, TheTermsLinkAndHelpGoThroughTheDialog) {
    placeRecord(kParisLat, kParisLon);
    const int result = runSteps([&] { return settled() && clickOn("#terms") && clickOn("#help") && clickOn("#cancel"); });
    EXPECT_EQ(result, 2);
    EXPECT_NE(opened().find("https://www.example.com/mappix/imagery-terms"), std::string::npos);
    ASSERT_EQ(helpRequests().size(), 1u);
    EXPECT_EQ(helpRequests()[0].prefix, L"GLOC");
}

}  // namespace

namespace {

TEST_F(MapPageTest, ThePageTrustsTheServicesAuthorityAndNoOther) {
    // The same answer from a server whose certificate another authority signed.
    testsupport::HttpsTestServer other;
    ASSERT_TRUE(other.running());
    other.answer("/open", testsupport::Answer(200, "{}").withHeader("Access-Control-Allow-Origin", "*"));
    placeRecord(kParisLat, kParisLon);
    const auto fetchStatus = [](const std::string& url) {
        return "fetch(" + jsString(url) + ").then(r => r.status, e => 'refused')";
    };
    const int result = runSteps([&] {
        if (!settled()) return false;
        EXPECT_EQ(eval(fetchStatus("https://" + m_service->hostPort() + "/REST/v1/Imagery/Metadata/Road?key=" +
                                   m_service->key())),
                  "200");
        EXPECT_EQ(eval(fetchStatus(other.url("/open"))), "\"refused\"");
        return PostMessageW(dialog().GetSafeHwnd(), KvGeoLocationMapDlg::kCancelMessage, 0, 0) != 0;
    });
    EXPECT_EQ(result, 2);
    EXPECT_EQ(other.hits("/open"), 0);
}

}  // namespace
