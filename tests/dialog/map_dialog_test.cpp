// The map dialog without a browser: its page address and query, its runs and their end states,
// the pending values a run starts from, help, the terms page.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "draxel/documents.h"
#include "platform/shell_open.h"
#include "support/geo_data_fixture.h"
#include "support/map_dialog_env.h"

namespace fs = std::filesystem;

namespace {

// Runs the map dialog with the browser switched off, so that tests play the page's part themselves
// through dispatchScriptCall and the user's part through posted messages. A test fills
// locationRecord, starts a run with runWith or runPosting, and then checks the result (1 accepted,
// 2 cancelled) with the record and map settings left behind. The dialog object and its window last
// from one run to the next, so several tests look for values or messages that leak from an earlier
// run. Settings come from the registry, the time zone and units from the working drawing.
class MapDialogTest : public mappix_test::MapDialogEnv {
protected:
    void SetUp() override {
        MapDialogEnv::SetUp();
        draxel_testing::setBrowserAvailable(false);
    }
    static KvGeoLocationRecord record(double lat, double lon) {
        KvGeoLocationRecord r;
        r.setSignedLatitude(lat);
        r.setSignedLongitude(lon);
        return r;
    }
};

// Checks the whole query text, so the order of the parameters and the absence of those that do not
// apply are part of what is tested.
TEST_F(MapDialogTest, QueryStrings) {
    kvdbWorkingDatabase()->setTimeZone(1000);
    struct Case {
        const char* name;
        KvGeoLocationRecord record;
        std::wstring query;
    };
    KvGeoLocationRecord plain = record(48.8584, 2.2945);  // neither from a file nor geographic data

    // Geographic data in the drawing brings fromKML=0 and the place into the query; the plain
    // record above has coordinates too, but they stay out.
    KvGeoLocationRecord southWest = record(-33.5, -70.25);
    southWest.hasGeoData = true;
    southWest.elevation = 12.5;
    southWest.coordinateSystemId = L"EPSG:32719";

    // An identifier that is not known is left out together with its curCSId parameter, while the
    // place is still sent.
    KvGeoLocationRecord unknownSystem = southWest;
    unknownSystem.coordinateSystemId = L"EPSG:999999";

    // Being from a file is enough to send the place, without geographic data. The zone is then
    // worked out from the longitude: 45 degrees at 15 per hour is 3 hours, so 3000 replaces the
    // drawing's 1000.
    KvGeoLocationRecord fromFile = record(40, 45);
    fromFile.fromFile = true;

    KvGeoLocationRecord offline = plain;
    offline.onlineMapsUsable = false;

    // Numbers too large for any fixed-size text, and digits a shorter form would lose.
    KvGeoLocationRecord huge = record(48.85822222222222, -2.2945123456789);
    huge.hasGeoData = true;
    huge.elevation = 1e100;
    // The lowest finite double, written with all 17 digits it needs to be read back exactly. In
    // the expected text the plus of the exponent is %2B, since a bare plus in a query can be read
    // as a space.
    KvGeoLocationRecord hugest = huge;
    hugest.elevation = -1.7976931348623157e308;

    const Case cases[] = {
        {"plain", plain, L"?luprec=4&culture=en-US&time_out=16000&force_offline=0&timezone=1000"},
        {"south west",
         southWest,
         L"?luprec=4&culture=en-US&time_out=16000&force_offline=0&fromKML=0&long=-70.25&lat=-33.5"
         L"&elevation=12.5&curCSId=EPSG%3A32719&timezone=1000"},
        {"unknown system",
         unknownSystem,
         L"?luprec=4&culture=en-US&time_out=16000&force_offline=0&fromKML=0&long=-70.25&lat=-33.5"
         L"&elevation=12.5&timezone=1000"},
        // From a file the time zone follows the longitude.
        {"from file",
         fromFile,
         L"?luprec=4&culture=en-US&time_out=16000&force_offline=0&fromKML=1&long=45&lat=40"
         L"&elevation=0&timezone=3000"},
        {"offline", offline, L"?luprec=4&culture=en-US&time_out=16000&force_offline=1&timezone=1000"},
        {"huge elevation",
         huge,
         L"?luprec=4&culture=en-US&time_out=16000&force_offline=0&fromKML=0&long=-2.2945123456789"
         L"&lat=48.85822222222222&elevation=1e%2B100&timezone=1000"},
        {"largest elevation",
         hugest,
         L"?luprec=4&culture=en-US&time_out=16000&force_offline=0&fromKML=0&long=-2.2945123456789"
         L"&lat=48.85822222222222&elevation=-1.7976931348623157e%2B308&timezone=1000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole record is replaced, so no field of the case before survives into this one.
        dialog().locationRecord() = c.record;
        EXPECT_EQ(dialog().queryString(), c.query);
    }

    // Settings and texts of the host, with text values percent-encoded.
    dialog().locationRecord() = plain;
    setDword(L"NetworkTimeout", 5000);
    kvdbWorkingDatabase()->setLuprec(2);
    // The name is cut to nine characters, "de-DE&for", and encoded after that. The ampersand
    // becomes %26, so the text stays inside the culture value and cannot add a parameter of its
    // own.
    draxel_testing::setCurrentLanguage(L"de-DE&force_offline=1");
    EXPECT_EQ(dialog().queryString(),
              L"?luprec=2&culture=de-DE%26for&time_out=5000&force_offline=0&timezone=1000");  // 10-character buffer
    // Short enough to stay whole, so here the equals sign is seen to be encoded as well.
    draxel_testing::setCurrentLanguage(L"fr&x=1");
    // The value has the right digits but the wrong registry type, so the query falls back to 16000
    // and the 5000 set earlier is gone.
    setSetting(L"NetworkTimeout", L"5000");  // a string is not a number of milliseconds
    EXPECT_EQ(dialog().queryString(), L"?luprec=2&culture=fr%26x%3D1&time_out=16000&force_offline=0&timezone=1000");
}

// The folder must be an absolute path; a relative or empty one gives no address at all. A trailing
// slash is not doubled, and "#" is encoded because it would otherwise start the fragment and cut
// the path short.
TEST_F(MapDialogTest, PageAddresses) {
    struct Case {
        const wchar_t* folder;
        const wchar_t* address;  // without the query
    } cases[] = {
        {L"/opt/draxel/geo", L"file:///opt/draxel/geo/geo_map.html"},
        {L"/opt/draxel/geo/", L"file:///opt/draxel/geo/geo_map.html"},
        {L"/opt/geo maps/#1", L"file:///opt/geo%20maps/%231/geo_map.html"},
        {L"relative/geo", L""},
        {L"", L""},
    };
    for (const Case& c : cases) {
        setSetting(L"GeoHtmlFolder", c.folder);
        const std::wstring address = dialog().pageAddress();
        // Without a question mark, find returns npos and substr keeps the whole text, so an empty
        // address compares as empty.
        EXPECT_EQ(address.substr(0, address.find(L'?')), c.address) << c.folder;
    }
    setSetting(L"GeoHtmlFolder", L"/opt/" + std::wstring(300, L'x'));  // longer than a path may be
    EXPECT_EQ(dialog().pageAddress(), L"");
    // A path that would do as an ordinary string is refused when it is stored as an expandable
    // one.
    platform::registrySetString(platform::RegistryHive::kMachine, kvHostProductRegistryKey(), L"GeoHtmlFolder",
                                L"/opt/geo", platform::REG_EXPAND_SZ);
    EXPECT_EQ(dialog().pageAddress(), L"");
}

TEST_F(MapDialogTest, WithoutThePageTheDialogIsEmptyAndCancels) {
    // A browser could start here, so its absence below is due to the page folder, which this test
    // does not set.
    draxel_testing::setBrowserAvailable(true);
    // Both start as the opposite of what is expected, so a step that never ran fails the checks
    // too.
    bool mainEnabledMeanwhile = true, visibleMeanwhile = false;
    const int result = runWith([&] {
        mainEnabledMeanwhile = IsWindowEnabled(kdsw_drxlMainWnd());
        visibleMeanwhile = IsWindowVisible(dialog().GetSafeHwnd());
        EXPECT_EQ(geo_map_dialog::activeDialogWindow(), nullptr);
        // Posted, not sent: the dialog's loop handles it after this step has returned, and the run
        // ends in the usual way.
        PostMessageW(dialog().GetSafeHwnd(), WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(result, 2);
    EXPECT_FALSE(mainEnabledMeanwhile);
    EXPECT_TRUE(visibleMeanwhile);
    EXPECT_TRUE(IsWindowEnabled(kdsw_drxlMainWnd()));
    // The window is hidden, not destroyed, after a run, so its title and size can still be read
    // below.
    EXPECT_FALSE(IsWindowVisible(dialog().GetSafeHwnd()));
    EXPECT_EQ(dialog().browserWindow(), nullptr);
    EXPECT_TRUE(draxel_testing::startedBrowsers().empty());
    EXPECT_EQ(kvuiWindowText(dialog().GetSafeHwnd()), L"Geographic Location");
    // The template's 480 by 345 dialog units.
    RECT client;
    GetClientRect(dialog().GetSafeHwnd(), &client);
    // 720 is 480 * 6 / 4, and 560 is 345 * 13 / 8 = 560.625 without its fraction.
    EXPECT_EQ(client.right, 720);
    EXPECT_EQ(client.bottom, 560);
}

// The runs build on each other, as the end state outlives a run: it is read after the first one
// and decides the result of the quit.
TEST_F(MapDialogTest, RunsEndAsTheirMessagesSay) {
    setSetting(L"GeoHtmlFolder", L"/opt/draxel/geo");
    dialog().locationRecord() = record(10, 20);
    // OK of the dialog itself: accepted, record as it was.
    EXPECT_EQ(runPosting(WM_COMMAND, IDOK), 1);
    EXPECT_EQ(dialog().locationRecord().latitude, 10);
    EXPECT_EQ(dialog().endState(), 1);
    // Escape in the dialog cancels.
    EXPECT_EQ(runPosting(WM_KEYDOWN, VK_ESCAPE), 2);
    // Leaves 2 as the end state, which is what the run ended by the quit message then returns;
    // after an accepted run the expected value would differ.
    EXPECT_EQ(runPosting(KvGeoLocationMapDlg::kCancelMessage), 2);
    // The host's quit ends the loop with the last end state.
    EXPECT_EQ(runWith([] { PostQuitMessage(0); }), 2);
    // The keep-focus message is answered.
    EXPECT_EQ(SendMessageW(dialog().GetSafeHwnd(), CDualStateDialog::kKeepFocusMessage, 0, 0), TRUE);
    // One window for all runs.
    EXPECT_EQ(draxel_testing::windows().size(), 1u);
}

// A run must start from its own record and drawing. The first run here fills the dialog with the
// page's values, and the second accepts without a report, so anything left over would show up in
// its result.
TEST_F(MapDialogTest, AnAcceptWithoutAReportCarriesThisRunsValues) {
    setSetting(L"GeoHtmlFolder", L"/opt/draxel/geo");
    // First run: the page reports a place and accepts.
    KvGeoLocationRecord first = record(10, 20);
    first.coordinateSystemId = L"EPSG:32633";
    first.unit = 6;
    dialog().locationRecord() = first;
    // The page reports in two calls: the first brings the place and its coordinate system, the
    // second the time zone, unit and map view, and accepts.
    ASSERT_EQ(runWith([this] {
                  dialog().dispatchScriptCall("updateLocationAndCoordinateSystem",
                                              "{\"latitude\":-30,\"longitude\":-60,\"elevation\":7,"
                                              "\"coordinateSystemId\":\"EPSG:32720\"}");
                  dialog().dispatchScriptCall("geoLocationMapDlgInvokeOk",
                                              "{\"timezone\":-4000,\"unit\":2,\"mapType\":\"Road\",\"northwestLat\":1,"
                                              "\"northwestLong\":2,\"southeastLat\":3,\"southeastLong\":4}");
              }),
              1);
    EXPECT_EQ(dialog().locationRecord().signedLatitude(), -30);
    EXPECT_EQ(dialog().locationRecord().signedLongitude(), -60);
    EXPECT_EQ(dialog().locationRecord().coordinateSystemId, L"EPSG:32720");
    // The unit came with the accepting call and replaces the 6 that the record started with.
    EXPECT_EQ(dialog().locationRecord().unit, 2);
    EXPECT_EQ(dialog().mapSettings().timezone, -4000);
    EXPECT_EQ(dialog().mapSettings().mapType, L"Road");

    // Second run in another drawing: accepted before the page reported anything.
    draxel_testing::newDocument(L"Other.dwg");
    // Set on the drawing just made, so the zone expected below differs from the -4000 reported in
    // the first run.
    kvdbWorkingDatabase()->setTimeZone(9000);
    KvGeoLocationRecord second = record(35.68, 139.76);
    second.elevation = 40;
    second.unit = 6;
    second.designPoint = KvGePoint3d(1, 2, 3);
    dialog().locationRecord() = second;
    // The accept message alone, with no script call before it, takes the values the run started
    // with.
    ASSERT_EQ(runPosting(KvGeoLocationMapDlg::kAcceptMessage), 1);
    const KvGeoLocationRecord& r = dialog().locationRecord();
    EXPECT_EQ(r.signedLatitude(), 35.68);
    EXPECT_EQ(r.signedLongitude(), 139.76);
    EXPECT_EQ(r.elevation, 40);
    // The second record names no coordinate system; finding EPSG:32720 here would mean that the
    // first run's report was still pending.
    EXPECT_TRUE(r.coordinateSystemId.empty());
    EXPECT_EQ(r.unit, 6);
    EXPECT_EQ(r.designPoint.z, 3);
    EXPECT_EQ(dialog().mapSettings().timezone, 9000);
}

// Messages of the page can reach the queue after their run has ended. Such leftovers must neither
// end the next run nor act in it.
TEST_F(MapDialogTest, ARunTakesOnlyTheMessagesPostedDuringIt) {
    setSetting(L"GeoHtmlFolder", L"/opt/draxel/geo");
    const char* ok = "{\"timezone\":-4000,\"unit\":2,\"mapType\":\"Road\",\"northwestLat\":1,"
                     "\"northwestLong\":2,\"southeastLat\":3,\"southeastLong\":4}";
    dialog().locationRecord() = record(10, 20);
    // Cancel and then OK in quick succession: the run ends with the cancel, the OK stays queued.
    ASSERT_EQ(runWith([&] {
                  dialog().dispatchScriptCall("updateLocationAndCoordinateSystem",
                                              "{\"latitude\":-30,\"longitude\":-60,\"elevation\":7,"
                                              "\"coordinateSystemId\":\"EPSG:32720\"}");
                  dialog().dispatchScriptCall("geoLocationMapDlgInvokeCancel", "");
                  // The cancel is already queued ahead of this call, so the run answers 2 and the
                  // accept is left without a run.
                  dialog().dispatchScriptCall("geoLocationMapDlgInvokeOk", ok);
              }),
              2);
    // A help request and an OK between runs, as a late answer of the page would make them.
    dialog().dispatchScriptCall("geoLocationMapDlgInvokeHelp", "");
    // At this point two accepts and a help request are left over, none of them made for the run
    // that follows.
    dialog().dispatchScriptCall("geoLocationMapDlgInvokeOk", ok);
    // The next run is the user's: it ends as the user ends it, with its own location.
    kvdbWorkingDatabase()->setTimeZone(9000);
    dialog().locationRecord() = record(35.68, 139.76);
    // The user's cancel is posted from a task on the main thread and so comes behind the
    // leftovers. If one of the old accepts still counted, the run would answer 1 before the cancel
    // was seen.
    EXPECT_EQ(runWith([this] {
                  kvedExecuteOnMainThread(morvane::draxel::base::threading::RunLoopTask::fromFunction([this] {
                                              PostMessageW(dialog().GetSafeHwnd(), WM_COMMAND, IDCANCEL, 0);
                                          }),
                                          false);
              }),
              2);
    EXPECT_EQ(dialog().locationRecord().signedLatitude(), 35.68);
    // The help request made between the runs is dropped, not carried out late.
    EXPECT_TRUE(draxel_testing::helpRequests().empty());
    // An OK during a run still ends it.
    EXPECT_EQ(runWith([&] { dialog().dispatchScriptCall("geoLocationMapDlgInvokeOk", ok); }), 1);
    EXPECT_EQ(dialog().locationRecord().signedLatitude(), 35.68);
    // This accept belongs to its run, so its zone is taken in place of the drawing's 9000; it
    // reports no place, so the latitude stays the record's own.
    EXPECT_EQ(dialog().mapSettings().timezone, -4000);
}

TEST_F(MapDialogTest, HelpAndTermsPage) {
    // The process id in the name keeps test processes running at the same time out of each other's
    // folder.
    const fs::path dir = fs::temp_directory_path() / ("mappix-terms-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path script = dir / "opener.sh", out = dir / "args.txt";
    // Stands in for the user's browser: it writes its arguments to a file, one per line, so the
    // first line is the address it was asked to open.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << out.string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    platform::setShellOpener(script.string());

    EXPECT_EQ(runWith([this] {
                  PostMessageW(dialog().GetSafeHwnd(), WM_HELP, 0, 0);  // the dialog's help request
                  PostMessageW(dialog().GetSafeHwnd(), KvGeoLocationMapDlg::kTermsMessage, 0, 0);
                  // Once the messages are handled (the help request posts one of its own).
                  kvedExecuteOnMainThread(morvane::draxel::base::threading::RunLoopTask::fromFunction([this] {
                                              PostMessageW(dialog().GetSafeHwnd(), WM_COMMAND, IDCANCEL, 0);
                                          }),
                                          false);
              }),
              2);
    // The opener runs as a process of its own, so its output is complete only after this wait.
    platform::waitForShellOpens();
    platform::setShellOpener("");
    std::ifstream in(out);
    std::string opened;
    std::getline(in, opened);
    EXPECT_EQ(opened, "https://www.example.com/mappix/imagery-terms");
    // Exactly one, although the dialog turns the request into a second message on the way.
    ASSERT_EQ(draxel_testing::helpRequests().size(), 1u);
    EXPECT_EQ(draxel_testing::helpRequests()[0].tag, L"GeographicLocationDialog");
    fs::remove_all(dir);
}

// Without the module's resources there is no template to build the window from. The run answers
// -1, apart from accepted and cancelled, and must not leave the main window disabled behind it.
TEST_F(MapDialogTest, NoTemplateNoRun) {
    mappix::setModuleResourceHandle(nullptr);
    EXPECT_EQ(dialog().run(), -1);
    EXPECT_TRUE(IsWindowEnabled(kdsw_drxlMainWnd()));
    EXPECT_EQ(dialog().GetSafeHwnd(), nullptr);
}

TEST_F(MapDialogTest, DeletingTheDialogClearsTheActiveWindow) {
    setSetting(L"GeoHtmlFolder", L"/opt/draxel/geo");
    ASSERT_EQ(runWith([this] {
                  // With a page folder set, the dialog counts as active even though no browser can
                  // start; without one, the active window is null during the run.
                  EXPECT_EQ(geo_map_dialog::activeDialogWindow(), dialog().GetSafeHwnd());
                  PostMessageW(dialog().GetSafeHwnd(), WM_COMMAND, IDCANCEL, 0);
              }),
              2);
    // Between runs the window is only hidden, so deleting the dialog is what destroys it and must
    // also clear the handle kept as the active window.
    deleteMapDialog();
    EXPECT_EQ(geo_map_dialog::activeDialogWindow(), nullptr);
    EXPECT_TRUE(draxel_testing::windows().empty());
    EXPECT_FALSE(KvGeoLocationMapDlg::exists());
}

}  // namespace
