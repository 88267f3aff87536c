// GEOGRAPHICLOCATION in the command-line host, as a user runs it: the KML file, the map dialog
// in the headless browser acted on as a user would, the two prompts, and what the drawing holds
// afterwards; every way out, and a location that cannot be written.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "imagery_service.h"
#include "platform/browser_process.h"
#include "support/draxel_run.h"
#include "util/text/utf8.h"

namespace fs = std::filesystem;

namespace {

const std::string kSydneyFile = std::string(MAPPIX_SOURCE_DIR) + "/examples/sydney_opera_house.kml";

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

class GeographicLocationSession : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/mappix-geoloc-session-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
        imagery::Options options;
        options.outDir = m_dir;
        options.pageDir = std::string(MAPPIX_BIN_DIR) + "/geo_map";
        m_service = std::make_unique<imagery::ImageryService>(options);
        std::string error;
        ASSERT_TRUE(m_service->start(&error)) << error;
        // The browsers of a session keep their profiles here, so what outlives the session shows.
        m_tmp = m_dir + "/tmp";
        fs::create_directory(m_tmp);
        const char* tmp = std::getenv("TMPDIR");
        m_oldTmp = tmp ? std::optional<std::string>(tmp) : std::nullopt;
        setenv("TMPDIR", m_tmp.c_str(), 1);
        // Without a display the page runs headless and the script acts in it.
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
    }
    void TearDown() override {
        if (m_oldTmp) {
            setenv("TMPDIR", m_oldTmp->c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
        m_service.reset();
        imagery::releaseFontCaches();
        fs::remove_all(m_dir);
    }

    // The session's lines after the settings of the sample imagery service.
    test_support::ScriptRun run(const std::string& lines) {
        std::ostringstream script;
        script << ".registry GeoHtmlFolder string " << m_dir << "\n"
               << ".registry CertificateAuthorityBundle string " << m_service->caPath() << "\n"
               << ".registry MapProviderKey_imagery string " << m_service->key() << "\n"
               << ".registry ImageryMetadataHost string " << m_service->hostPort() << "\n"
               << ".dialog Mappix.InitialNotification yes\n"
               << lines;
        test_support::ScriptRun result = test_support::runDraxelScript(script.str());
        // No browser outlives the session, nor its profile folder.
        EXPECT_FALSE(platform::anyProcessMentions(m_tmp));
        for (const auto& entry : fs::directory_iterator(m_tmp))
            EXPECT_EQ(entry.path().filename().string().rfind("draxel-browser-", 0), std::string::npos) << entry.path();
        EXPECT_NE(result.output.find("Host leak report: nothing left behind"), std::string::npos) << result.output;
        // The script's lines went where they were meant: none was taken while a dialog was open
        // by mistake.
        EXPECT_EQ(count(result.output, "not run: a dialog is open."), m_expectedRefusals) << result.output;
        return result;
    }

    std::string m_dir, m_tmp;
    std::optional<std::string> m_oldTmp;
    std::unique_ptr<imagery::ImageryService> m_service;
    size_t m_expectedRefusals = 0;
};

// Two numbers printed after the marker, parted by the separator: the pin's "[lat,lon]" as the
// page printed it, or the drawing's "Drawing: latitude LAT, longitude LON".
bool twoNumbersAfter(const std::string& output, size_t from, const std::string& marker, const std::string& separator,
                     double& first, double& second) {
    const size_t at = output.find(marker, from);
    if (at == std::string::npos) return false;
    const char* p = output.c_str() + at + marker.size();
    char* end = nullptr;
    first = std::strtod(p, &end);
    if (end == p || output.compare(static_cast<size_t>(end - output.c_str()), separator.size(), separator) != 0)
        return false;
    p = end + separator.size();
    second = std::strtod(p, &end);
    return end != p;
}

TEST_F(GeographicLocationSession, FromAKmlFileThroughTheMapToTheDrawingThenAgainByAClick) {
    const std::string shot = m_dir + "/sydney.png";
    m_expectedRefusals = 1;
    std::ostringstream lines;
    lines << ".help\n"
          << ".location\n"
          << ".file " << kSydneyFile << "\n"
          << "GEOGRAPHICLOCATION\n"
          << "File\n"
          // The dialog shows the file's place.
          << ".page wait geoMap.ready.then(() => geoMap.whenSettled())\n"
          << ".page eval [geoMap.state().lat, geoMap.state().lon, geoMap.state().elevation, geoMap.state().timezone, "
             "geoMap.state().pinned]\n"
          << "GEOMAP\n"
          // The user picks the UTM zone in the list of systems.
          << ".page eval (() => { const s = document.getElementById('coordinate-system'); s.value = 'EPSG:32756'; "
             "s.dispatchEvent(new Event('change')); return s.value; })()\n"
          << ".page wait geoMap.whenSettled()\n"
          << ".page shot " << shot << "\n"
          << ".page eval document.getElementById('ok').click()\n"
          // The location point and north, typed as the angle from the X axis.
          << "10,20\n"
          << "60\n"
          << ".location\n"
          << ".echo -- second run --\n"
          // Again, on the map: the drawing's place shows, a click moves the pin.
          << "GEOGRAPHICLOCATION\n"
          << "\n"
          << ".page wait geoMap.ready.then(() => geoMap.whenSettled())\n"
          << ".page click 160 250\n"
          << ".page wait geoMap.whenSettled()\n"
          << ".page eval [geoMap.state().lat, geoMap.state().lon]\n"
          << ".page eval document.querySelector(\".map-type[data-type='Road']\").click()\n"
          << ".page wait geoMap.whenSettled()\n"
          << ".page eval document.getElementById('ok').click()\n"
          << "\n"
          << "\n"
          << ".location\n";
    const test_support::ScriptRun session = run(lines.str());
    const std::string& out = session.output;
    EXPECT_EQ(session.exitCode, 0) << out;

    const size_t first = out.find("Command: GEOGRAPHICLOCATION");
    ASSERT_NE(first, std::string::npos) << out;
    // Before: nothing.
    EXPECT_NE(out.substr(0, first).find("Geographic data: none\nDrawing: latitude 51.477900, longitude 0.000000, "
                                        "north direction 0.0000 degrees\nTime zone: 0"),
              std::string::npos)
        << out;
    EXPECT_NE(out.substr(0, first).find("Sun: none"), std::string::npos) << out;
    for (const char* expected : {
             ".location  print the drawing's geographic data",
             ".page click X Y",
             "Set location from [Map/File]<Map>: File",
             "[Geographic Location - Import a .kml or .kmz file] ",
             "[Online Maps] Use online maps?",
             "\n[-33.8568,151.2153,5,\"10000\",true]\n",
             "Command GEOMAP not run: a dialog is open.",
             "\n\"EPSG:32756\"\n",
             "Page picture written to",
             "Select a point for the location <0.0000, 0.0000, 0.0000>: 10,20",
             "Specify the north direction angle or [First point] <90>: 60",
             // After the first run.
             "Geographic data: EPSG:32756, coordinate type 1, units 6\n"
             "  Design point 10.0000, 20.0000, 0.0000 lies at latitude -33.856800, longitude 151.215300, elevation "
             "5.000\n"
             "  North 30.0000 degrees from the Y axis (vector 0.500000, 0.866025)\n"
             "  GeoRSS <georss:point>-33.8568 151.2153</georss:point>\n"
             "Drawing: latitude -33.856800, longitude 151.215300, north direction 30.0000 degrees\n"
             "Time zone: 10000, (UTC+10:00)",
             "Sun on 2014-06-21 at 15:00: altitude ",
             // The second run offers the drawing's design point.
             "Select a point for the location <10.0000, 20.0000, 0.0000>: \n",
             "Specify the north direction angle or [First point] <60>: \n",
         })
        EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
    EXPECT_EQ(count(out, "[Online Maps] Use online maps?"), 1u) << "the notice is shown once";

    // The second run put the drawing where the click put the pin.
    const size_t second = out.find("-- second run --");
    ASSERT_NE(second, std::string::npos);
    double pinLat = 0, pinLon = 0, lat = 0, lon = 0;
    ASSERT_TRUE(twoNumbersAfter(out, second, "\n[", ",", pinLat, pinLon)) << out;
    ASSERT_TRUE(twoNumbersAfter(out, second, "Drawing: latitude ", ", longitude ", lat, lon)) << out;
    EXPECT_GT(std::hypot(pinLat + 33.8568, pinLon - 151.2153), 1e-4) << "the click moved the pin";
    EXPECT_NEAR(lat, pinLat, 1e-6);
    EXPECT_NEAR(lon, pinLon, 1e-6);

    // The page's picture shows the map with its tiles.
    std::ifstream png(shot, std::ios::binary);
    char signature[8] = {};
    png.read(signature, 8);
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");
    EXPECT_GT(m_service->tileRequests(), 0);
}

TEST_F(GeographicLocationSession, EveryWayOutAndAFailedWriteLeaveTheDrawingAsItWas) {
    const std::string outline = m_dir + "/outline.kml";
    std::ofstream(outline) << "<kml><Placemark><name>Site</name><Polygon><outerBoundaryIs><LinearRing><coordinates>"
                              "151.215,-33.857,0 151.216,-33.857,0 151.216,-33.856,0 151.215,-33.857,0</coordinates>"
                              "</LinearRing></outerBoundaryIs></Polygon></Placemark></kml>";
    const std::string openDialog = "GEOGRAPHICLOCATION\nFile\n.page wait geoMap.ready.then(() => geoMap.whenSettled())\n";
    const std::string ok = ".page eval document.getElementById('ok').click()\n";
    std::ostringstream lines;
    // Cancel at the question.
    lines << "GEOGRAPHICLOCATION\n^C\n.location\n"
          // The file dialog cancelled; a file whose only placemark is an outline.
          << ".file cancel\nGEOGRAPHICLOCATION\nFile\n.location\n"
          << ".file " << outline << "\nGEOGRAPHICLOCATION\nFile\n.location\n"
          // The page's Cancel; the location point cancelled; the north direction cancelled.
          << ".file " << kSydneyFile << "\n" << openDialog << ".page eval document.getElementById('cancel').click()\n"
          << ".location\n"
          << ".file " << kSydneyFile << "\n" << openDialog << ok << "^C\n.location\n"
          << ".file " << kSydneyFile << "\n" << openDialog << ok << "0,0\n^C\n.location\n"
          // A system the host cannot make, chosen on the page: the location cannot be written.
          << ".file " << kSydneyFile << "\n" << openDialog
          << ".page eval (() => { const s = document.getElementById('coordinate-system'); "
             "s.appendChild(new Option('Nowhere', 'EPSG:999999')); s.value = 'EPSG:999999'; "
             "s.dispatchEvent(new Event('change')); return s.value; })()\n"
          << ".page wait geoMap.whenSettled()\n"
          << ok << "0,0\n90\n.location\n"
          // The session ends with the dialog open.
          << ".file " << kSydneyFile << "\n" << openDialog;
    const test_support::ScriptRun session = run(lines.str());
    const std::string& out = session.output;
    EXPECT_EQ(session.exitCode, 0) << out;
    EXPECT_EQ(count(out, "Geographic data: none\nDrawing: latitude 51.477900, longitude 0.000000, north direction "
                         "0.0000 degrees\nTime zone: 0, (UTC+00:00) Universal Coordinated Time\nSun: none\n"),
              7u)
        << out;
    for (const char* expected : {"Set location from [Map/File]<Map>: ^C", "Import a .kml or .kmz file] Cancel",
                                 "[Import KML or KMZ] The file could not be read.",
                                 "\n\"EPSG:999999\"\n",
                                 "\nUnable to change the geographic location; the drawing is unchanged.",
                                 "The session ended while a dialog was open"})
        EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
}

}  // namespace
