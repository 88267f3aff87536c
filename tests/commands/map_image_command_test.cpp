// GEOMAPIMAGE run by the host in the loaded module against the sample imagery service: the
// checks that refuse it, the two ways of choosing the region, a server that stops answering,
// a drawing that cannot take the captured object, and a capture that succeeds; the user's
// coordinate system is back as it was on every way out.

#include <dlfcn.h>

#include <algorithm>

#include "commands_fixture.h"
#include "draxel/db_extents.h"
#include "draxel/sortents.h"
#include "draxel/ucs.h"
#include "draxel_testing/commands.h"
#include "draxel_testing/progress_testing.h"
#include "draxel_testing/prompts.h"
#include "draxel_testing/undo.h"

using namespace commands_test;

namespace {

const KvString kNoLiveMap =
    L"\n** Command not allowed.  You can only capture an image of the map when the map is turned on in the current "
    L"viewport **";
const KvString kNotTopView = L"\n** Command only allowed in World top view **";
const KvString kSignedOut = L"\n** You have signed out of Nimbra. You must sign in to capture an image of the map **";
// The refusal ends its line: what is printed after it starts on a line of its own.
const KvString kCannotCapture = L"\nUnable to capture an image at the specified location.\n";
const KvString kNotResponding = L"\nThe Internet connection timed out or the map server is not responding.";
const KvString kOutsideExtents = L"\n** The area specified for the map image must be within the coordinate system extents **\n";

bool sameUcs(const KvGeMatrix3d& expected) {
    KvGeMatrix3d current;
    return kvedGetCurrentUCS(current) == Drxl::eOk && current == expected;
}

bool near(const KvGePoint3d& a, const KvGePoint3d& b, double tol = 1e-6) { return a.distanceTo(b) <= tol; }

bool hasEvent(const KvString& event) {
    const std::vector<KvString> events = dt::events();
    return std::find(events.begin(), events.end(), event) != events.end();
}

class MapImageTest : public CommandsTest {
protected:
    void SetUp() override {
        CommandsTest::SetUp();
        if (HasFatalFailure()) return;
        // The user works in a coordinate system of their own; picks are taken in the world's.
        m_ucs = KvGeMatrix3d::translation(KvGeVector3d(1000, 500, 0));
        ASSERT_EQ(kvedSetCurrentUCS(m_ucs), Drxl::eOk);
        m_line = dt::addLine(KvGePoint3d(-150, -100, 0), KvGePoint3d(150, 100, 0));
    }

    // GEOMAPIMAGE with its answers: what it printed, with the UCS checked as it left it.
    KvString capture(const std::vector<KvString>& answers) {
        dt::clearProgressMeters();
        dt::clearEvents();
        const KvString printed = run(L"GEOMAPIMAGE", answers);
        EXPECT_TRUE(sameUcs(m_ucs)) << "the user's coordinate system is back";
        EXPECT_FALSE(dt::waitCursorShown());
        return printed;
    }
    // The last prompt's text with its answer, and what followed it.
    static KvString after(const KvString& printed, const KvString& answer) {
        const size_t at = printed.rfind(answer + L"\n");
        return at == KvString::npos ? printed : printed.substr(at + answer.size() + 1);
    }
    static bool downloaded() { return !dt::progressMeters().empty(); }

    static KvArray<KvDbObjectId> drawOrder() {
        KvDbDatabase* db = kvdbWorkingDatabase();
        KvArray<KvDbObjectId> order;
        KvDbObjectPointer<KvDbBlockTableRecord> space(db->modelSpaceId(), KvDb::kForRead);
        KvDbObjectPointer<KvDbDictionary> dict(space->extensionDictionary(), KvDb::kForRead);
        KvDbObjectId tableId;
        if (dict && dict->getAt(L"DRXL_SORTENTS", tableId) == Drxl::eOk) {
            KvDbObjectPointer<KvDbSortentsTable> table(tableId, KvDb::kForRead);
            table->getFullDrawOrder(order);
        } else {
            order = space->entityIds();
        }
        // Erased entities stay in the block until it is purged; they are drawn nowhere.
        std::erase_if(order, [db](const KvDbObjectId& id) {
            KvDbObject* obj = db->objectOf(id.handle());
            return !obj || obj->isErased();
        });
        return order;
    }

    KvGeMatrix3d m_ucs;
    KvDbObjectId m_line;
};

// The viewport's four corners on the ground: 800 x 600 pixels at 0.7 m around the origin.
const KvGePoint3d kViewCorners[] = {{-280, -210, 0}, {280, -210, 0}, {280, 210, 0}, {-280, 210, 0}};

TEST_F(MapImageTest, RefusedWithoutALiveMapOutsideTheTopViewOrWhileOnlineMapsAreRefused) {
    dt::clearPromptsAsked();
    EXPECT_EQ(capture({}), kNoLiveMap);
    EXPECT_TRUE(dt::promptsAsked().empty()) << "asks nothing";

    liveMapOn();
    ASSERT_TRUE(dt::orbitView(kVp, 0.3, -0.2));
    EXPECT_EQ(capture({}), kNotTopView);
    topView(kVp);

    // Online maps refused since the map came on.
    dt::setCloudSupported(false);
    EXPECT_EQ(capture({}), kSignedOut);
    dt::setCloudSupported(true);

    // Cancelled at the first corner.
    EXPECT_EQ(after(capture({L"^C"}), L"^C"), L"");
    EXPECT_TRUE(dt::promptsAsked().size() >= 1);
    EXPECT_TRUE(mapImages(true).empty());
    EXPECT_FALSE(downloaded());
}

TEST_F(MapImageTest, TheExportedCheckAnswersWhyACaptureCannotRunNow) {
    void* module = dlopen((std::string(MAPPIX_BIN_DIR) + "/Mappix.pgx").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(module, nullptr);
    auto check = reinterpret_cast<int (*)()>(dlsym(module, "canDoSnapShotCmd"));
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check(), 2) << "no live map yet";
    liveMapOn();
    EXPECT_EQ(check(), 0);
    ASSERT_TRUE(dt::twistView(kVp, 0.4));
    EXPECT_EQ(check(), 0) << "a twisted top view still looks down Z";
    ASSERT_TRUE(dt::orbitView(kVp, 0, -0.05));
    EXPECT_EQ(check(), 3);
    topView(kVp);
    ASSERT_TRUE(dt::beginCommand(L"PLOT"));
    EXPECT_EQ(check(), 1);
    ASSERT_TRUE(dt::endCommand());
    EXPECT_EQ(check(), 0);
    run(L"GEOMAP", {L"Off"});
    EXPECT_EQ(check(), 2);
    dlclose(module);
}

TEST_F(MapImageTest, ARegionThatCannotBeCapturedIsRefusedBeforeAnyDownload) {
    liveMapOn();
    // Both corners on one screen row.
    EXPECT_EQ(after(capture({L"-50,20", L"50,20"}), L"50,20"), kCannotCapture);
    EXPECT_FALSE(downloaded());
    // Wholly outside the coordinate system's extents (UTM zone 31 ends some 270 km east).
    EXPECT_EQ(after(capture({L"400000,0", L"401000,1000"}), L"401000,1000"), kOutsideExtents);
    EXPECT_FALSE(downloaded());
    EXPECT_TRUE(mapImages(true).empty());
    EXPECT_FALSE(hasEvent(L"startTransaction"));
}

// Pixels of the viewport's picture that are pure red.
size_t redPixels(int number) {
    dt::Picture picture;
    if (!dt::renderViewport(number, picture)) return 0;
    size_t n = 0;
    for (const KvGiPixelBGRA32& p : picture.pixels) n += p.r > 200 && p.g < 60 && p.b < 60;
    return n;
}

TEST_F(MapImageTest, TheViewportOrARectangleBecomesAMapImageUnderTheDrawing) {
    // A red line across the view, drawn before any map image is made.
    dt::addLine(KvGePoint3d(-200, 50, 0), KvGePoint3d(200, 50, 0), KvCmEntityColor(255, 0, 0));
    liveMapOn();
    const size_t redOverLiveMap = redPixels(kVp);
    ASSERT_GT(redOverLiveMap, 400u);
    const int cursors = dt::waitCursorShowings();
    // Enter takes the default keyword, "Viewport": the whole view on the ground.
    EXPECT_EQ(after(capture({L""}), L""), L"");
    std::vector<KvDbGeoMap*> maps = mapImages();
    ASSERT_EQ(maps.size(), 1u);
    KvDbGeoMap* whole = maps[0];
    ASSERT_EQ(whole->imp()->boundary().size(), 5u) << "closed";
    for (size_t i = 0; i < 4; ++i) EXPECT_TRUE(near(whole->imp()->boundary()[i], kViewCorners[i])) << i;
    EXPECT_EQ(whole->mapType(), kAerial);
    EXPECT_NE(whole->imp()->image().pixels, nullptr);
    EXPECT_FALSE(whole->isWriteEnabled());
    // Its image definition, in the drawing.
    const KvDbObjectId definition = whole->imp()->imageDefId();
    ASSERT_TRUE(definition.isValid());
    EXPECT_EQ(definition.objectClass(), KvDbGeoMapDef::desc());
    // Drawn first, under the line that was there before.
    KvArray<KvDbObjectId> order = drawOrder();
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0], whole->objectId());
    EXPECT_EQ(order[1], m_line);
    // The download showed the host's progress meter and the wait cursor.
    ASSERT_EQ(dt::progressMeters().size(), 1u);
    const dt::ProgressMeterRecord meter = dt::progressMeters()[0];
    EXPECT_EQ(meter.text, L"Downloading...");
    EXPECT_EQ(meter.steps, meter.limit);
    EXPECT_TRUE(meter.stopped);
    EXPECT_GT(dt::waitCursorShowings(), cursors);
    EXPECT_TRUE(hasEvent(L"endTransaction"));
    EXPECT_FALSE(hasEvent(L"abortTransaction"));
    // The drawing shows over its map image, with the live map off as well.
    EXPECT_GE(redPixels(kVp), redOverLiveMap * 95 / 100);
    run(L"GEOMAP", {L"Off"});
    EXPECT_GE(redPixels(kVp), redOverLiveMap * 95 / 100);
    run(L"GEOMAP", {L"Aerial"});
    ASSERT_TRUE(waitForMap(kVp));

    // Two corners picked inside the view, typed the other way round.
    EXPECT_EQ(after(capture({L"100,80", L"-100,-80"}), L"-100,-80"), L"");
    maps = mapImages();
    ASSERT_EQ(maps.size(), 2u);
    KvDbGeoMap* part = maps[0] == whole ? maps[1] : maps[0];
    const KvGePoint3d partCorners[] = {{-100, -80, 0}, {100, -80, 0}, {100, 80, 0}, {-100, 80, 0}};
    ASSERT_EQ(part->imp()->boundary().size(), 5u) << "closed";
    for (size_t i = 0; i < 4; ++i) EXPECT_TRUE(near(part->imp()->boundary()[i], partCorners[i], 1e-6)) << i;
    // Inside the view, it takes the level of the whole view.
    EXPECT_EQ(part->LOD(), whole->LOD());
    order = drawOrder();
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order[0], part->objectId());

    // The keyword typed, in any letter case.
    EXPECT_EQ(after(capture({L"viewport"}), L"viewport"), L"");
    EXPECT_EQ(mapImages().size(), 3u);
}

TEST_F(MapImageTest, AServerThatStopsAnsweringLeavesNoObject) {
    liveMapOn();
    m_service.stop();
    // Somewhere the disk cache has no tiles of.
    ASSERT_TRUE(dt::panView(kVp, KvGeVector3d(5000, 0, 0)));
    const KvString printed = after(capture({L"Viewport"}), L"Viewport");
    EXPECT_EQ(printed, kNotResponding + kCannotCapture);
    EXPECT_TRUE(downloaded());
    EXPECT_TRUE(mapImages(true).empty()) << "no object, not even an erased one";
    EXPECT_TRUE(hasEvent(L"startTransaction"));
    EXPECT_TRUE(hasEvent(L"abortTransaction"));
    EXPECT_FALSE(hasEvent(L"endTransaction"));
}

TEST_F(MapImageTest, OnlyACaptureThatAddedItsObjectLeavesAStepToUndo) {
    size_t steps = dt::undoSteps();
    // Refused without a live map.
    EXPECT_EQ(capture({}), kNoLiveMap);
    EXPECT_EQ(dt::undoSteps(), steps);
    liveMapOn();
    steps = dt::undoSteps();
    // Cancelled at each prompt, a region refused, a drawing that cannot take the object.
    capture({L"^C"});
    capture({L"-50,20", L"^C"});
    EXPECT_EQ(after(capture({L"-50,20", L"50,20"}), L"50,20"), kCannotCapture);
    {
        KvDbObjectPointer<KvDbBlockTableRecord> held(kvdbWorkingDatabase()->modelSpaceId(), KvDb::kForWrite);
        EXPECT_EQ(after(capture({L"Viewport"}), L"Viewport"), kCannotCapture);
    }
    EXPECT_EQ(dt::undoSteps(), steps);

    EXPECT_EQ(after(capture({L"Viewport"}), L"Viewport"), L"");
    ASSERT_EQ(mapImages().size(), 1u);
    EXPECT_EQ(dt::undoSteps(), steps + 1);
    // A server that stops answering.
    m_service.stop();
    ASSERT_TRUE(dt::panView(kVp, KvGeVector3d(5000, 0, 0)));
    EXPECT_EQ(after(capture({L"Viewport"}), L"Viewport"), kNotResponding + kCannotCapture);
    EXPECT_EQ(dt::undoSteps(), steps + 1);
    // What could be redone stays.
    EXPECT_EQ(run(L"UNDO"), L"\nUndone: GEOMAPIMAGE\n");
    capture({L"^C"});
    EXPECT_EQ(dt::redoSteps(), 1u);
}

// Erases every map image as it is appended, so that no definition can be made for it.
class ErasesMapImages : public KvDbDatabaseReactor {
public:
    void objectAppended(const KvDbDatabase*, const KvDbObject* object) override {
        if (auto* map = dynamic_cast<const KvDbGeoMap*>(object)) const_cast<KvDbGeoMap*>(map)->erase(true);
    }
};

TEST_F(MapImageTest, ACaptureTheDrawingCannotTakeIsDroppedAndSaidSo) {
    liveMapOn();
    KvDbDatabase* db = kvdbWorkingDatabase();
    {
        SCOPED_TRACE("model space cannot be opened");
        KvDbObjectPointer<KvDbBlockTableRecord> held(db->modelSpaceId(), KvDb::kForWrite);
        ASSERT_TRUE(held);
        EXPECT_EQ(after(capture({L"Viewport"}), L"Viewport"), kCannotCapture);
        EXPECT_TRUE(downloaded());
        // Never part of the drawing, the object is gone (the leak check sees to the rest).
        EXPECT_TRUE(mapImages(true).empty());
        EXPECT_TRUE(hasEvent(L"abortTransaction"));
    }
    {
        SCOPED_TRACE("no image definition");
        ErasesMapImages eraser;
        db->addReactor(&eraser);
        EXPECT_EQ(after(capture({L"Viewport"}), L"Viewport"), kCannotCapture);
        db->removeReactor(&eraser);
        EXPECT_TRUE(downloaded());
        EXPECT_TRUE(mapImages().empty());
        size_t definitions = 0;
        db->forEachObject([&](KvDbObject* obj) { definitions += dynamic_cast<KvDbGeoMapDef*>(obj) && !obj->isErased(); });
        EXPECT_EQ(definitions, 0u);
        EXPECT_TRUE(hasEvent(L"abortTransaction"));
        // The user's drawing order is as it was.
        EXPECT_EQ(drawOrder().size(), 1u);
    }
}

}  // namespace
