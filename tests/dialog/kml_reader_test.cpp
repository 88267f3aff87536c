// Reading a location from a KML file: the files users have, the notices, the file dialog and
// the exported query.

#include "dialog/kml_reader.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cmath>

#include "draxel_testing/file_dialogs.h"
#include "draxel_testing/task_dialogs.h"
#include "kml_test_files.h"
#include "platform/dynlib.h"
#include "platform/last_error.h"
#include "platform/utf8.h"

using draxel_testing::FileDialogAnswer;
using kmltest::KmlFiles;

namespace {

// Leaves the kml element open, so each text built on it must add its own </kml>. The "not
// well-formed" case below leaves that end tag out on purpose.
const char* kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n";

// Puts extra before the Point as a direct child of the Placemark, the place where the cases need
// their visibility element. The coordinates go in unescaped and in KML order, longitude first:
// "151.2093,-33.8688,0" is 151.2093 east and 33.8688 south.
std::string placemark(const std::string& coordinates, const std::string& extra = "") {
    return "<Placemark>" + extra + "<Point><coordinates>" + coordinates + "</coordinates></Point></Placemark>";
}

// Counts, by its id, the notice about several locations among the dialogs recorded since the last
// clearTaskDialogs(). Other notices don't count, so a failed read that shows a different dialog
// still gives 0 here.
int multipleNotices() {
    int n = 0;
    for (const auto& d : draxel_testing::taskDialogs()) n += d.id == L"Mappix.MultipleLocationsFound";
    return n;
}

}  // namespace

using KmlReader = KmlFiles;

// Loads each text twice, first with notices allowed and then silenced, with a new reader each time
// so that no record carries over. Silence may change only the notice, never the result or the
// numbers.
TEST_F(KmlReader, FilesUsersHaveReadTheFirstVisiblePlacemark) {
    // The three numbers are compared only when reads is true; in rows that fail they have no
    // effect.
    struct Case {
        const char* what;
        std::string text;
        bool reads;
        double lon, lat, elevation;
        bool several;  // the file holds two or more placemarks
    };
    // A hidden placemark gives no place but still counts towards several: in the first row 1,2,3
    // is skipped, 151.2093,-33.8688 is read, and the notice is due because the file holds two.
    // Order in the document decides between visible ones, at whatever folder depth. Empty pieces
    // between commas are dropped and numbers after the third ignored, so "7,,,8,9,10" gives 7, 8
    // and 9. A missing or wordy elevation becomes 0, while a missing longitude or latitude fails
    // the read.
    const Case cases[] = {
        {"a Document whose first placemark is hidden",
         std::string(kHead) + "<Document>" + placemark("1,2,3", "<visibility>0</visibility>") +
             placemark("151.2093,-33.8688,0") + "</Document></kml>",
         true, 151.2093, -33.8688, 0, true},
        {"two numbers", std::string(kHead) + placemark("-122.08,37.42") + "</kml>", true, -122.08, 37.42, 0, false},
        {"one number", std::string(kHead) + placemark("-122.08") + "</kml>", false, 0, 0, 0, false},
        {"not numbers", std::string(kHead) + placemark("east,north") + "</kml>", false, 0, 0, 0, false},
        {"a Point before other children",
         std::string(kHead) +
             "<Placemark><Point><coordinates>2.2945,48.8584,35</coordinates></Point><name>Tower</name>"
             "<description>Iron</description></Placemark></kml>",
         true, 2.2945, 48.8584, 35, false},
        {"a bare placemark", "<kml>" + placemark("-74.0445,40.6892,93") + "</kml>", true, -74.0445, 40.6892, 93, false},
        {"folders in folders",
         std::string(kHead) + "<Document><name>Trip</name><Folder><name>Day 1</name><Folder>" +
             placemark("12.4922,41.8902,20") + "</Folder></Folder>" + placemark("12.4534,41.9029,0") +
             "</Document></kml>",
         true, 12.4922, 41.8902, 20, true},
        {"pretty-printed, with line ends and blanks in the coordinates",
         "<?xml version=\"1.0\"?>\r\n<kml xmlns=\"http://www.opengis.net/kml/2.2\">\r\n  <Document>\r\n"
         "    <Placemark>\r\n      <name>Big Ben</name>\r\n      <visibility>\r\n        1\r\n      </visibility>\r\n"
         "      <Point>\r\n        <coordinates>\r\n          -0.1246 , 51.5007 , 96\r\n        </coordinates>\r\n"
         "      </Point>\r\n    </Placemark>\r\n  </Document>\r\n</kml>\r\n",
         true, -0.1246, 51.5007, 96, false},
        {"a namespace prefix",
         "<kml:kml xmlns:kml=\"http://www.opengis.net/kml/2.2\"><kml:Document><kml:Placemark><kml:Point>"
         "<kml:coordinates>139.7454,35.6586,333</kml:coordinates></kml:Point></kml:Placemark></kml:Document>"
         "</kml:kml>",
         true, 139.7454, 35.6586, 333, false},
        {"a comment before the Document",
         std::string(kHead) + "<!-- exported -->\n<Document>" + placemark("-43.2105,-22.9519,700") + "</Document></kml>",
         true, -43.2105, -22.9519, 700, false},
        {"a NetworkLinkControl before the Document",
         std::string(kHead) + "<NetworkLinkControl><minRefreshPeriod>60</minRefreshPeriod></NetworkLinkControl>" +
             "<Document>" + placemark("31.1342,29.9792,138") + "</Document></kml>",
         true, 31.1342, 29.9792, 138, false},
        {"a placemark hidden by false",
         std::string(kHead) + "<Document>" + placemark("1,2,3", "<visibility>false</visibility>") +
             placemark("151.2093,-33.8688,0") + "</Document></kml>",
         true, 151.2093, -33.8688, 0, true},
        {"the edges of the earth", "<kml>" + placemark("-180,90,-10994") + "</kml>", true, -180, 90, -10994, false},
        {"the other edges", "<kml>" + placemark("180,-90") + "</kml>", true, 180, -90, 0, false},
        {"a hidden placemark, written pretty",
         std::string(kHead) + "<Document>" + placemark("1,1", "<visibility> 0 </visibility>") + placemark("3,4,5") +
             "</Document></kml>",
         true, 3, 4, 5, true},
        {"only hidden placemarks",
         std::string(kHead) + "<Document>" + placemark("1,1", "<visibility>0</visibility>") + "</Document></kml>", false,
         0, 0, 0, false},
        {"no placemark", std::string(kHead) + "<Document><name>Empty</name></Document></kml>", false, 0, 0, 0, false},
        {"names in other letter case", "<kml><placemark><POINT><Coordinates>10,20,30</Coordinates></POINT></placemark></kml>",
         true, 10, 20, 30, false},
        {"the later coordinates win",
         "<kml><Placemark><Point><coordinates>1,2,3</coordinates><coordinates>4,5</coordinates></Point></Placemark></kml>",
         true, 4, 5, 0, false},
        {"runs of commas and extra numbers", "<kml>" + placemark("7,,,8,9,10") + "</kml>", true, 7, 8, 9, false},
        {"an elevation that is not a number", "<kml>" + placemark("7,8,high") + "</kml>", true, 7, 8, 0, false},
        // A placemark gives a place only through a Point's coordinates.
        {"a placemark without a Point", "<kml><Placemark><name>x</name></Placemark></kml>", false, 0, 0, 0, false},
        {"a building outline",
         std::string(kHead) + "<Placemark><name>Site</name><Polygon><outerBoundaryIs><LinearRing><coordinates>"
                              "151.2150,-33.8570,0 151.2156,-33.8570,0 151.2156,-33.8566,0 151.2150,-33.8570,0"
                              "</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark></kml>",
         false, 0, 0, 0, false},
        {"a Point without coordinates", "<kml><Placemark><Point><extrude>1</extrude></Point></Placemark></kml>", false,
         0, 0, 0, false},
        {"not well-formed", std::string(kHead) + "<Placemark>", false, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        const std::string path = write("place.kml", c.text);
        for (bool silence : {false, true}) {
            // Dialogs are recorded across loads, so without this the count at the end of the loop
            // would include those of earlier cases.
            draxel_testing::clearTaskDialogs();
            KvGeoKmlReader reader(silence);
            // The second argument is the kind of file: 0 reads plain KML, 1 a KMZ archive.
            const int read = reader.load(platform::fromUtf8(path), 0);
            EXPECT_EQ(read, c.reads ? 1 : 0) << c.what << ": " << platform::toUtf8(platform::lastErrorText());
            EXPECT_EQ(reader.record().fromFile, c.reads) << c.what;
            if (c.reads) {
                // The signed values join the stored magnitude with its hemisphere. For -33.8688
                // the record holds 33.8688 and south, and signedLatitude() gives -33.8688 back.
                EXPECT_NEAR(reader.record().signedLongitude(), c.lon, 1e-12) << c.what;
                EXPECT_NEAR(reader.record().signedLatitude(), c.lat, 1e-12) << c.what;
                EXPECT_NEAR(reader.record().elevation, c.elevation, 1e-12) << c.what;
                // The stored magnitudes must not be negative, since the sign lives in the
                // hemisphere fields; a minus kept here as well would be applied twice.
                EXPECT_GE(reader.record().latitude, 0) << c.what;
                EXPECT_GE(reader.record().longitude, 0) << c.what;
            }
            // One notice is due only when the file has several placemarks, the reader may speak
            // and the read succeeded; otherwise there is none.
            EXPECT_EQ(multipleNotices(), c.several && !silence && c.reads ? 1 : 0) << c.what << " silence " << silence;
        }
    }
}

// Fixes what a successful read leaves beside the location, so that code taking over the record can
// tell a file's place from geographic data already in a drawing: fromFile is set by the read,
// hasGeoData stays false.
TEST_F(KmlReader, TheRecordHasTheReadersDefaultsBesideTheLocation) {
    const std::string path = write("opera.kml", "<kml>" + placemark("151.2153,-33.8568,12") + "</kml>");
    KvGeoKmlReader reader(false);
    ASSERT_EQ(reader.load(platform::fromUtf8(path), 0), 1);
    const KvGeoLocationRecord& r = reader.record();
    EXPECT_EQ(r.eastWest, KvGeoLocationRecord::kEast);
    // The file says -33.8568; the minus becomes kSouth and the latitude is kept as 33.8568.
    EXPECT_EQ(r.northSouth, KvGeoLocationRecord::kSouth);
    EXPECT_DOUBLE_EQ(r.latitude, 33.8568);
    EXPECT_DOUBLE_EQ(r.longitude, 151.2153);
    EXPECT_EQ(r.designPoint.x, 0);
    EXPECT_EQ(r.northAngle, 0);
    EXPECT_FALSE(r.hasGeoData);
    EXPECT_EQ(r.upDirection.z, 1);
    EXPECT_TRUE(r.coordinateSystemId.empty());
    EXPECT_EQ(r.coordinateType, 0);
    EXPECT_EQ(r.unit, 0);
    EXPECT_TRUE(r.onlineMapsUsable);
    ASSERT_TRUE(reader.placemark());
    // The file has no name element, so this is the name a placemark has without one.
    EXPECT_EQ(reader.placemark().name(), L"Placemark");

    // A parse error names the file and the place of the first fault.
    const std::string bad = write("bad.kml", "<kml>\n<Placemark>\n</kml>\n");
    EXPECT_EQ(KvGeoKmlReader(false).load(platform::fromUtf8(bad), 0), 0);
    EXPECT_EQ(platform::lastError(), platform::kXmlErrorNotWellFormed);
    // rfind with position 0 can match only at the start, which makes this a prefix test. What
    // follows the line number is left free.
    EXPECT_EQ(platform::lastErrorText().rfind(platform::fromUtf8(bad) + L": line 3", 0), 0u)
        << platform::toUtf8(platform::lastErrorText());
}

// Each text goes through both kinds of file and through both the reader and the exported query,
// because all of these paths must refuse it and leave their output alone.
TEST_F(KmlReader, CoordinatesOffTheEarthOrNotFiniteFailWithTheirText) {
    // The limits themselves are valid, as 180 and -90 are read in the table above; 180.000001 and
    // -90.5 lie just outside. 1e400 is too large for a double and counts as not finite. The
    // elevation is checked for that too: "7,8,nan" fails, whereas "7,8,high" above reads with
    // elevation 0.
    const char* texts[] = {
        "500,95,0",     "-1e300,1e300", "180.000001,0", "0,-90.5",   "-181,10",   "1e400,0",
        "0,-1e400",     "nan,0",        "0,inf",        "7,8,1e400", "7,8,nan",   "7,8,-Infinity",
    };
    for (const char* text : texts) {
        const std::string content = "<kml>" + placemark(text) + "</kml>";
        const std::string kml = write("far.kml", content);
        const std::string kmz = zip("far.kmz", {{"doc.kml", content}});
        for (int kind : {0, 1}) {
            KvGeoKmlReader reader(true);
            EXPECT_EQ(reader.load(platform::fromUtf8(kind ? kmz : kml), kind), 0) << text << " kind " << kind;
            EXPECT_NE(platform::lastError(), platform::kErrorSuccess) << text;
            // The message must quote the coordinates as written in the file, not as parsed
            // numbers, so that the user can find them there.
            EXPECT_NE(platform::lastErrorText().find(platform::fromUtf8(text)), std::wstring::npos)
                << text << ": " << platform::toUtf8(platform::lastErrorText());
            EXPECT_FALSE(reader.record().fromFile) << text;
            // Nothing may be half written. In "7,8,nan" the first two numbers are good, yet
            // latitude and longitude must both stay 0.
            EXPECT_EQ(reader.record().latitude, 0) << text;
            EXPECT_EQ(reader.record().longitude, 0) << text;
            EXPECT_EQ(reader.record().elevation, 0) << text;
        }
        for (const std::string& path : {kml, kmz}) {
            // Starts at 9 rather than 0, so that a query which wrote zeros on failure would show.
            KvGePoint3d point(9, 9, 9);
            EXPECT_EQ(getGeoLocationFromFile(platform::fromUtf8(path), point), 2) << text << " " << path;
            EXPECT_EQ(point.x, 9) << text;
            EXPECT_EQ(point.y, 9) << text;
        }
    }
}

// Checks that the path keeps its bytes all the way to opening the file, for both kinds and for the
// reader, the query and the file dialog.
TEST_F(KmlReader, AFileNameThatIsNotUtf8IsReadUnderItsOwnBytes) {
    // Beside it, the file its name would become with the bytes replaced.
    const std::string sydney = "<kml>" + placemark("151.2093,-33.8688,4") + "</kml>";
    // A different place from the Sydney text, so the numbers tell which of the two files was
    // opened.
    const std::string paris = "<kml>" + placemark("2.2945,48.8584,35") + "</kml>";
    // The byte E9 followed by a full stop is not valid UTF-8, so a plain conversion to text cannot
    // carry this name.
    const std::string kml = write("caf\xE9.kml", sydney);
    const std::string kmz = zip("caf\xE9.kmz", {{"doc.kml", sydney}});
    // EF BF BD is the UTF-8 form of U+FFFD, the replacement character. A lossy conversion would
    // lead to this file, and the longitude would come out as 2.2945 instead of 151.2093. Without
    // it the same mistake would show only as a missing file.
    write("caf\xEF\xBF\xBD.kml", paris);
    zip("caf\xEF\xBF\xBD.kmz", {{"doc.kml", paris}});
    for (const auto& [path, kind] : {std::pair{kml, 0}, {kmz, 1}}) {
        // The other tests use fromUtf8, which is enough for their names; this one needs the
        // conversion made for raw path bytes.
        const KvString name = platform::pathFromBytes(path);
        KvGeoKmlReader reader(true);
        ASSERT_EQ(reader.load(name, kind), 1) << platform::toUtf8(platform::lastErrorText());
        EXPECT_DOUBLE_EQ(reader.record().signedLongitude(), 151.2093);
        KvGePoint3d point;
        ASSERT_EQ(getGeoLocationFromFile(name, point), 0);
        EXPECT_DOUBLE_EQ(point.x, 151.2093);
        // Chosen in the file dialog, which picks the filter by the name.
        draxel_testing::queueFileDialogAnswer({true, name, -1});
        KvGeoKmlReader chosen(false);
        ASSERT_EQ(chosen.importWithDialog(nullptr), 1) << path;
        EXPECT_DOUBLE_EQ(chosen.record().signedLatitude(), -33.8688);
        EXPECT_DOUBLE_EQ(chosen.record().elevation, 4);
    }
    // The readers behind the dialog were allowed to speak, so this also shows that one placemark
    // and a good read raise no notice.
    EXPECT_TRUE(draxel_testing::taskDialogs().empty());
}

// The refusal is checked from three sides: the import fails with the DTD error, neither the error
// text nor a dialog repeats the named file's content, and the system reports no access to that
// file.
TEST_F(KmlReader, ADoctypeWithAnExternalEntityIsRefusedAndTheNamedFileNeverRead) {
    // Holds valid coordinates on purpose: if the entity were expanded, the import would succeed
    // and the place would give it away.
    const std::string secret = write("secret.txt", "151.2093,-33.8688,0");
    // Non-blocking, because the test expects no event; a blocking read at the end would wait for
    // ever when the code behaves.
    const int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    // The watch starts after the file is written, so the test's own opening of it is not reported.
    ASSERT_GE(inotify_add_watch(watch, secret.c_str(), IN_OPEN | IN_ACCESS), 0);
    const std::string path = write("entity.kml", "<?xml version=\"1.0\"?>\n<!DOCTYPE kml [\n<!ENTITY place SYSTEM \"file://" +
                                                     secret + "\">\n]>\n<kml><Placemark><name>&place;</name><Point>"
                                                              "<coordinates>&place;</coordinates></Point></Placemark></kml>");
    draxel_testing::queueFileDialogAnswer({true, platform::fromUtf8(path), 0});
    // Both answers must be queued before the import, which runs the file dialog and then the
    // failure notice without returning in between.
    draxel_testing::queueTaskDialogAnswer(L"Mappix.InvalidKMLFile", KvTaskDialogButton::kOk);
    KvGeoKmlReader reader(false);
    EXPECT_EQ(reader.importWithDialog(nullptr), 0);
    EXPECT_EQ(platform::lastError(), platform::kXmlErrorDtdProhibited);
    EXPECT_EQ(reader.record().latitude, 0);
    EXPECT_EQ(reader.record().longitude, 0);
    EXPECT_FALSE(reader.placemark());
    EXPECT_EQ(platform::lastErrorText().find(L"151.2093"), std::wstring::npos);
    for (const auto& d : draxel_testing::taskDialogs()) {
        EXPECT_EQ(d.content.find(L"151.2093"), std::wstring::npos);
        EXPECT_EQ(d.mainInstruction.find(L"151.2093"), std::wstring::npos);
    }
    EXPECT_EQ(draxel_testing::taskDialogs().back().id, L"Mappix.InvalidKMLFile");
    char events[1024];
    // A negative result means no event was waiting, so the file was neither opened nor read since
    // the watch began. The leading :: picks the system call, as plain read is the helper that
    // returns a file's text.
    EXPECT_LT(::read(watch, events, sizeof events), 0) << "the entity's file was opened";
    ::close(watch);

    KvGePoint3d point(9, 9, 9);
    // The exported query must refuse the document as well, with 2, and leave the point as it was.
    EXPECT_EQ(getGeoLocationFromFile(platform::fromUtf8(path), point), 2);
    EXPECT_EQ(point.x, 9);
}

TEST_F(KmlReader, PathsThatAreNotLocalFilesFail) {
    const std::string good = write("good.kml", "<kml>" + placemark("1,2") + "</kml>");
    // The file URL names a file that exists and would read, so its failure shows that URLs are not
    // turned into paths. files_ itself is a folder. /dev/zero never ends, so a reader that read on
    // to the end of the file would not return.
    const std::string paths[] = {"http://127.0.0.1:9/good.kml", "file://" + good, files_.string(), "/dev/zero",
                                 (files_ / "missing.kml").string()};
    for (const std::string& path : paths) {
        EXPECT_EQ(KvGeoKmlReader(true).load(platform::fromUtf8(path), 0), 0) << path;
        EXPECT_EQ(KvGeoKmlReader(true).load(platform::fromUtf8(path), 1), 0) << path;
    }
}

// Runs the import through each way the dialog can end: 1 for a file that was read, 0 for one that
// failed, 2 for a cancelled dialog.
TEST_F(KmlReader, ImportWithDialogAsksForAKmlOrKmzFileAndReadsItByTheChosenFilter) {
    const std::string kml = write("opera.kml", "<kml>" + placemark("151.2153,-33.8568,12") + "</kml>");
    const std::string kmz = zip("opera.kmz", {{"doc.kml", read(kml)}});
    // Only its address is used, as a window handle that differs from the main window.
    int parent = 0;
    struct Case {
        std::optional<FileDialogAnswer> answer;
        KvWindowHandle parent;
        int result;
    };
    // The filter index, not the file name, sets how the file is read: 0 as KML, 1 as KMZ. The same
    // opera.kmz therefore reads with 1 and fails with 0.
    const Case cases[] = {
        {FileDialogAnswer{false, L"", -1}, nullptr, 2},
        {std::nullopt, nullptr, 2},  // no answer at all: cancelled
        {FileDialogAnswer{true, platform::fromUtf8(kml), 0}, nullptr, 1},
        {FileDialogAnswer{true, platform::fromUtf8(kmz), 1}, &parent, 1},
        {FileDialogAnswer{true, platform::fromUtf8(kmz), 0}, &parent, 0},  // a KMZ under "*.kml" is read as KML
        {FileDialogAnswer{true, platform::fromUtf8(kml), 1}, nullptr, 0},
        {FileDialogAnswer{true, platform::fromUtf8((files_ / "missing.kml").string()), 0}, nullptr, 0},
    };
    for (const Case& c : cases) {
        // Both logs are emptied for each case, so that the single file dialog and the notices
        // found below belong to this import.
        draxel_testing::clearTaskDialogs();
        draxel_testing::clearFileDialogs();
        if (c.answer) draxel_testing::queueFileDialogAnswer(*c.answer);
        KvGeoKmlReader reader(false);
        EXPECT_EQ(reader.importWithDialog(c.parent), c.result);
        // Without a parent the main window owns the dialogs, both the file dialog and the failure
        // notice.
        const KvWindowHandle owner = c.parent ? c.parent : kdsw_drxlMainWnd();

        const auto shown = draxel_testing::fileDialogs();
        ASSERT_EQ(shown.size(), 1u);
        const auto& d = shown.front();
        EXPECT_EQ(d.caption, L"Geographic Location - Import a .kml or .kmz file ");
        ASSERT_EQ(d.filters.size(), 2u);
        // The order of the filters matters, because the index the dialog returns decides the kind:
        // *.kml must stay at 0 and *.kmz at 1.
        EXPECT_EQ(d.filters[0].pattern, L"*.kml");
        EXPECT_EQ(d.filters[0].description, L"Kml");
        EXPECT_EQ(d.filters[1].pattern, L"*.kmz");
        EXPECT_EQ(d.filters[1].description, L"Kmz");
        EXPECT_EQ(d.dialogId, 0u);
        EXPECT_EQ(d.parent, owner);
        EXPECT_EQ(d.resourceInstance, nullptr);
        EXPECT_FALSE(d.previewPresent);
        EXPECT_FALSE(d.previewVisible);
        EXPECT_FALSE(d.multiSelect);
        EXPECT_FALSE(d.okButtonMenu);

        const auto notices = draxel_testing::taskDialogs();
        // Only a failed read is announced. A cancelled dialog (2) is the user's own choice and
        // stays silent like a success.
        if (c.result == 0) {
            ASSERT_EQ(notices.size(), 1u);
            EXPECT_EQ(notices[0].id, L"Mappix.InvalidKMLFile");
            EXPECT_EQ(notices[0].parent, owner);
        } else {
            EXPECT_TRUE(notices.empty());
        }
        if (c.result == 1) {
            EXPECT_TRUE(reader.record().fromFile);
            EXPECT_DOUBLE_EQ(reader.record().signedLongitude(), 151.2153);
            EXPECT_DOUBLE_EQ(reader.record().signedLatitude(), -33.8568);
            EXPECT_DOUBLE_EQ(reader.record().elevation, 12);
        } else {
            // After a failure or a cancel the record must not claim a place from a file.
            EXPECT_FALSE(reader.record().fromFile);
        }
    }
}

TEST_F(KmlReader, TheExportedQueryReadsByExtensionAndShowsNothing) {
    // Two visible placemarks would raise the notice in a reader that may speak, so the empty
    // dialog list further down shows that the query stays silent. The first of them is the one
    // returned.
    const std::string two =
        "<kml><Document>" + placemark("151.2093,-33.8688,0") + placemark("1,2") + "</Document></kml>";
    const std::string kml = write("sydney.kml", two);
    const std::string kmz = zip("SYDNEY.KMZ", {{"doc.kml", two}});
    const std::string kmzNamedKml = zip("archive.kml", {{"doc.kml", two}});
    // The content is good KML, so the 360 expected for it comes from the extension alone.
    write("sydney.txt", two);
    const std::string outline = write(
        "outline.kml", "<kml><Placemark><Polygon><outerBoundaryIs><LinearRing><coordinates>1,2,0 3,2,0 3,4,0 1,2,0"
                       "</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark></kml>");
    // The result is 0 when the point was set, 2 when the extension is known but no location could
    // be read, and 360 when the extension is neither .kml nor .kmz.
    struct Case {
        std::string path;
        int result;
    };
    // Letter case in the extension is ignored: SYDNEY.KMZ reads, and the missing sydney.KML gives
    // 2 rather than 360. Only the last part of the path counts, so the dot in folder.kml gives the
    // file sydney no extension.
    const Case cases[] = {
        {kml, 0},
        {kmz, 0},
        {(files_ / "sydney.KML").string(), 2},  // no such file
        {kmzNamedKml, 2},                       // read as KML
        {outline, 2},                           // no point: no place, not 0/0
        {(files_ / "sydney.txt").string(), 360},
        {(files_ / "sydney").string(), 360},
        {(files_ / "folder.kml" / "sydney").string(), 360},
    };
    for (const Case& c : cases) {
        KvGePoint3d point(9, 9, 9);
        EXPECT_EQ(getGeoLocationFromFile(platform::fromUtf8(c.path), point), c.result) << c.path;
        if (c.result == 0) {
            EXPECT_DOUBLE_EQ(point.x, 151.2093);
            EXPECT_DOUBLE_EQ(point.y, -33.8688);
            EXPECT_EQ(point.z, 0);
        } else {
            // The point is written only on success; callers may keep a default in it and rely on
            // that after 2 or 360.
            EXPECT_EQ(point.x, 9);
            EXPECT_EQ(point.y, 9);
            EXPECT_EQ(point.z, 9);
        }
    }
    EXPECT_TRUE(draxel_testing::taskDialogs().empty());
    EXPECT_TRUE(draxel_testing::fileDialogs().empty());

    // A read that succeeds after one that failed leaves no reason behind.
    KvGePoint3d point(9, 9, 9);
    // The failure comes first so that there is an error to clear; the successful read that follows
    // must reset both the code and the text.
    ASSERT_EQ(getGeoLocationFromFile(platform::fromUtf8(outline), point), 2);
    ASSERT_NE(platform::lastError(), platform::kErrorSuccess);
    ASSERT_EQ(getGeoLocationFromFile(platform::fromUtf8(kmz), point), 0);
    EXPECT_EQ(platform::lastError(), platform::kErrorSuccess);
    EXPECT_EQ(platform::lastErrorText(), L"");

    // Other modules find it in Mappix.pgx under its plain name.
    void* module = platform::loadLibrary(std::string(MAPPIX_BIN_DIR) + "/Mappix.pgx");
    ASSERT_NE(module, nullptr) << platform::lastLibraryError();
    using Query = int (*)(const KvString&, KvGePoint3d&);
    // Found by its plain, unmangled name. The cast is not checked by the compiler, so Query must
    // be kept in step with the real signature by hand.
    auto query = reinterpret_cast<Query>(platform::findSymbol(module, "getGeoLocationFromFile"));
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query(platform::fromUtf8(kmz), point), 0);
    EXPECT_DOUBLE_EQ(point.x, 151.2093);
    // The query pointer is invalid from here on, so the calls through it come before.
    platform::freeLibrary(module);
}

// The command-line session test reads the same file and expects the same place and elevation, so a
// change to the sample touches both. Notices are allowed here and none may appear, so the sample
// must not grow a second placemark.
TEST_F(KmlReader, TheSampleFileOfTheExamplesReads) {
    KvGeoKmlReader reader(false);
    ASSERT_EQ(reader.load(platform::fromUtf8(std::string(MAPPIX_SOURCE_DIR) + "/examples/sydney_opera_house.kml"), 0), 1)
        << platform::toUtf8(platform::lastErrorText());
    EXPECT_DOUBLE_EQ(reader.record().signedLongitude(), 151.2153);
    EXPECT_DOUBLE_EQ(reader.record().signedLatitude(), -33.8568);
    EXPECT_DOUBLE_EQ(reader.record().elevation, 5);
    EXPECT_TRUE(draxel_testing::taskDialogs().empty());
}
