// Editing a position marker's label in place: the label made for a new marker, the view moved
// to a label out of sight and back, locked layers, and the marker's open state.

#include "commands/position_marker_mtext_edit_cmd.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>
#include <numbers>

#include "draxel/rx.h"
#include "draxel/symbol_tables.h"
#include "draxel/ucs.h"
#include "draxel_testing/graphics.h"
#include "draxel_testing/host_testing.h"
#include "draxel_testing/mtext_editor.h"
#include "util/host/viewport_helpers.h"

using namespace draxel_testing;

namespace {

// Tests queue the editor's answer, run the command on a marker in the session's working database,
// then read the outcome from the marker, from mtextEdits() and from events(). Both logs hold what
// the session recorded, so a test that counts or searches events clears them just before the step
// it checks.
class LabelEditTest : public ::testing::Test {
protected:
    // The host member is already constructed when SetUp runs, so the database fetched here is the
    // one of this test's session.
    void SetUp() override { db = kvdbWorkingDatabase(); }

    // A marker appended to model space, left open for write (new).
    KvDbGeoPositionMarker* appendMarker(const KvGePoint3d& p, double radius, KvDbObjectId layer = KvDbObjectId()) {
        // The caller must close the returned marker. The model space record closes by itself on
        // return, and a null layer leaves the marker on the layer it was created with.
        auto* marker = new KvDbGeoPositionMarker(p, radius, radius / 2);
        if (!layer.isNull()) marker->setLayer(layer);
        KvDbObjectPointer<KvDbBlockTableRecord> space(db->modelSpaceId(), KvDb::kForWrite);
        KvDbObjectId id;
        EXPECT_EQ(space->appendKvDbEntity(id, marker), Drxl::eOk);
        return marker;
    }
    // The record is a raw pointer and needs its own close(), while the table closes when its smart
    // pointer goes out of scope. The id stays usable after both.
    KvDbObjectId lockedLayer() {
        KvDbObjectPointer<KvDbSymbolTable> layers(db->layerTableId(), KvDb::kForWrite);
        auto* record = new KvDbLayerTableRecord();
        record->setName(L"Locked");
        record->setIsLocked(true);
        KvDbObjectId id;
        EXPECT_EQ(layers->add(id, record), Drxl::eOk);
        record->close();
        return id;
    }
    // Compares the whole event text, handle included, so another marker's drawing cannot match:
    // handle 42 needs exactly "draw KvDbGeoPositionMarker 42 hidden label".
    static bool drawnWithHiddenLabel(const KvDbGeoPositionMarker* marker) {
        const KvString event = L"draw KvDbGeoPositionMarker " + std::to_wstring(marker->objectId().handle()) +
                               L" hidden label";
        for (const KvString& e : events())
            if (e == event) return true;
        return false;
    }
    static int viewChanges() {
        int n = 0;
        // rfind with position 0 can match only at the start of the string, which makes this a
        // prefix test that ignores the parameters logged after the name.
        for (const KvString& e : events())
            if (e.rfind(L"setViewParameters", 0) == 0) ++n;
        return n;
    }

    HostSession host;
    KvDbDatabase* db = nullptr;
};

TEST_F(LabelEditTest, ANewMarkerGetsItsLabelOnlyWhenTheUserAcceptsIt) {
    // An empty optional stands for cancelling the editor. Each round appends its own marker,
    // because a label accepted in the first round would otherwise still be there when the second
    // expects none.
    for (const std::optional<KvString>& typed : {std::optional<KvString>(L"North gate"), std::optional<KvString>()}) {
        SCOPED_TRACE(typed ? "accepted" : "cancelled");
        KvDbGeoPositionMarker* marker = appendMarker(KvGePoint3d(10, 20, 3), 2);
        queueMTextAnswer(typed);
        clearEvents();
        KvGeoPositionMarkerMTextEditCmd command(marker, false);
        EXPECT_EQ(command.execute(), Drxl::eOk);
        EXPECT_TRUE(drawnWithHiddenLabel(marker)) << "the label is hidden while the editor shows it";
        EXPECT_TRUE(marker->mtextVisible());
        const MTextEditRecord edit = mtextEdits().back();
        // The label's corner lies 1.5 radii right of and below the marker at the same elevation:
        // with radius 2 the offset is 3, so (10, 20, 3) gives (13, 17, 3).
        EXPECT_EQ(edit.location, KvGePoint3d(13, 17, 3));
        EXPECT_EQ(edit.textHeight, 2);
        EXPECT_TRUE(edit.inPlace);
        EXPECT_EQ(edit.settings.structureVersion, 1u);
        // A new marker's edit carries this flag; the test of an existing label expects 0 in the
        // same field.
        EXPECT_EQ(edit.settings.flags, 0x1000u);
        EXPECT_EQ(edit.settings.widthFactor, 1.0);
        EXPECT_EQ(edit.settings.backgroundColor, 0x6767CBu);
        EXPECT_EQ(edit.settings.cursorColor, 0x5050A0u);
        EXPECT_EQ(edit.settings.frameInset, 6u);
        EXPECT_EQ(edit.settings.rulerHeight, 12u);
        // mtext() hands over an object the caller must delete, or null when the marker has no
        // label.
        std::unique_ptr<KvDbMText> label(marker->mtext());
        if (typed) {
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->contents(), *typed);
            EXPECT_EQ(label->location(), KvGePoint3d(13, 17, 3));
            EXPECT_EQ(label->textStyle(), db->textstyle());
        } else {
            EXPECT_EQ(label, nullptr);
        }
        EXPECT_TRUE(marker->isWriteEnabled()) << "left open as it was found";
        marker->close();
    }
}

TEST_F(LabelEditTest, AnExistingLabelIsEditedAsACopyAndTheOpenStateComesBack) {
    KvDbGeoPositionMarker* marker = appendMarker(KvGePoint3d(0, 0, 0), 1);
    KvDbMText label;
    label.setLocation(KvGePoint3d(5, -5, 0));
    label.setTextHeight(1);
    label.setContents(L"Old");
    ASSERT_EQ(marker->setMText(&label), Drxl::eOk);
    const KvDbObjectId id = marker->objectId();
    // Closed here so that every case below can open the marker by id in its own mode.
    marker->close();

    struct Case {
        const char* name;
        KvDb::OpenMode mode;
        std::optional<KvString> typed;
        const wchar_t* after;
    };
    // The order matters, since all cases edit the same marker and its label carries over: "Old"
    // becomes "New", the cancelled edit must leave "New", and the last case turns it into "Newer".
    const Case cases[] = {
        {"open for read, accepted", KvDb::kForRead, KvString(L"New"), L"New"},
        {"open for read, cancelled", KvDb::kForRead, std::nullopt, L"New"},
        {"open for write, accepted", KvDb::kForWrite, KvString(L"Newer"), L"Newer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KvDbObjectPointer<KvDbGeoPositionMarker> open(id, c.mode);
        ASSERT_TRUE(open);
        queueMTextAnswer(c.typed);
        KvGeoPositionMarkerMTextEditCmd command(open.object(), true);
        EXPECT_EQ(command.execute(), Drxl::eOk);
        EXPECT_EQ(mtextEdits().back().settings.flags, 0u) << "not a new marker's";
        EXPECT_EQ(mtextEdits().back().location, KvGePoint3d(5, -5, 0)) << "edited where it is";
        // Setting the label needs write access even when the marker came in open for read, so the
        // mode must be put back afterwards. The next check makes sure that it was not simply left
        // closed.
        EXPECT_EQ(open->isWriteEnabled(), c.mode == KvDb::kForWrite);
        EXPECT_TRUE(open->isReadEnabled());
        EXPECT_TRUE(open->mtextVisible());
        // The temporary owner lives until the end of the full expression, so the text is compared
        // before the label is deleted.
        EXPECT_EQ(std::unique_ptr<KvDbMText>(open->mtext())->contents(), c.after);
    }
}

TEST_F(LabelEditTest, ALockedLayerRefusesAnExistingMarkerButNotANewOne) {
    const KvDbObjectId locked = lockedLayer();
    KvDbGeoPositionMarker* existing = appendMarker(KvGePoint3d(0, 0, 0), 1, locked);
    const KvDbObjectId existingId = existing->objectId();
    existing->close();
    {
        // Open for read, as a marker already in the drawing would be; the command must get write
        // access itself, and the locked layer denies it.
        KvDbObjectPointer<KvDbGeoPositionMarker> open(existingId, KvDb::kForRead);
        queueMTextAnswer(KvString(L"Refused"));
        KvGeoPositionMarkerMTextEditCmd command(open.object(), false);
        EXPECT_EQ(command.execute(), Drxl::eOnLockedLayer);
        // Holds only because no edit has run earlier in this test's session.
        EXPECT_TRUE(mtextEdits().empty()) << "no editor";
        EXPECT_FALSE(open->isWriteEnabled());
        EXPECT_EQ(open->mtext(), nullptr);
    }
    // The answer stays queued; a marker just placed on the locked layer takes it.
    KvDbGeoPositionMarker* placed = appendMarker(KvGePoint3d(40, 0, 0), 1, locked);
    // This marker is still open for write from being appended, which is what sets it apart from
    // the existing one on the same layer.
    KvGeoPositionMarkerMTextEditCmd command(placed, false);
    EXPECT_EQ(command.execute(), Drxl::eOk);
    ASSERT_NE(command.marker(), nullptr);
    EXPECT_EQ(command.marker(), placed) << "the same marker, opened again";
    EXPECT_TRUE(placed->isWriteEnabled());
    std::unique_ptr<KvDbMText> label(placed->mtext());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->contents(), L"Refused");
    placed->close();

    // The export answers 0 whatever happened.
    KvDbObjectPointer<KvDbGeoPositionMarker> open(existingId, KvDb::kForRead);
    // Covers two failures, the locked layer refused above and a null marker, neither of which
    // shows in the return value.
    EXPECT_EQ(kvGeoPositionMarkerInteractiveEdit(open.object(), false), 0);
    EXPECT_EQ(kvGeoPositionMarkerInteractiveEdit(nullptr, false), 0);
}

TEST_F(LabelEditTest, ALabelOutOfSightIsEditedInTheMiddleOfTheViewAndTheViewComesBack) {
    KvViewport* vp = viewport(2);
    ASSERT_NE(vp, nullptr);
    // A fixed world point whose pixel is taken now and again after the far edit; equal pixels show
    // that the view came back.
    const KvGePoint3d probe(30, 20, 0);
    KvGePoint2d before, after;
    ASSERT_TRUE(kvedCoordFromWorldToPixel(2, probe, before));

    // In view: the view is not touched and the editor opens where the label is.
    KvDbGeoPositionMarker* near = appendMarker(KvGePoint3d(10, 10, 0), 2);
    clearEvents();
    KvGeoPositionMarkerMTextEditCmd(near, false).execute();
    near->close();
    EXPECT_EQ(viewChanges(), 0);
    KvGePoint2d labelPixel;
    // The label's corner for a marker at (10, 10) with radius 2: 3 right and 3 down gives (13, 7).
    ASSERT_TRUE(kvedCoordFromWorldToPixel(2, KvGePoint3d(13, 7, 0), labelPixel));
    ASSERT_TRUE(mtextEdits().back().windowPixel);
    EXPECT_NEAR(mtextEdits().back().windowPixel->x, labelPixel.x, 1e-6);
    EXPECT_NEAR(mtextEdits().back().windowPixel->y, labelPixel.y, 1e-6);

    // Far off to the right: moved into the middle for the edit, then back.
    KvDbGeoPositionMarker* far = appendMarker(KvGePoint3d(500, 40, 0), 2);
    clearEvents();
    KvGeoPositionMarkerMTextEditCmd(far, false).execute();
    far->close();
    // One change moves the view to the label and one restores it.
    EXPECT_EQ(viewChanges(), 2);
    ASSERT_TRUE(mtextEdits().back().windowPixel);
    EXPECT_NEAR(mtextEdits().back().windowPixel->x, vp->pixelWidth() / 2.0, 1e-6);
    EXPECT_NEAR(mtextEdits().back().windowPixel->y, vp->pixelHeight() / 2.0, 1e-6);
    ASSERT_TRUE(kvedCoordFromWorldToPixel(2, probe, after));
    EXPECT_NEAR(after.x, before.x, 1e-6);
    EXPECT_NEAR(after.y, before.y, 1e-6);
    EXPECT_NEAR(vp->viewHeight(), 100, 1e-9);
    int kernels = 0, devices = 0, views = 0;
    graphicsObjectCounts(kernels, devices, views);
    // The baseline is taken after two edits, so views that already exist by then do not count as
    // left over. The next marker is also far out of sight, which makes its edit need a temporary
    // view.
    const int baseViews = views;
    KvDbGeoPositionMarker* other = appendMarker(KvGePoint3d(-900, 0, 0), 1);
    KvGeoPositionMarkerMTextEditCmd(other, false).execute();
    other->close();
    graphicsObjectCounts(kernels, devices, views);
    EXPECT_EQ(views, baseViews) << "the temporary view is released";
}

TEST_F(LabelEditTest, ThePanStaysAcrossTheLineOfSightUnlessAPerspectiveCameraMustMove) {
    KvViewport* vp = viewport(2);
    ASSERT_NE(vp, nullptr);
    // A view from the south-east and above.
    ASSERT_TRUE(orbitView(2, std::numbers::pi / 4, std::numbers::pi / 6));
    struct Case {
        const char* name;
        bool perspective;
        KvGePoint3d point;
        bool depthMoves;
    };
    // Read after the orbit, because the third case is built from them: 80 view direction vectors
    // behind the target, on the line of sight.
    const KvGePoint3d target = vp->viewTarget();
    const KvGeVector3d towardsViewer = vp->viewDirection();
    const Case cases[] = {
        {"parallel, off to the side", false, KvGePoint3d(300, -50, 20), false},
        {"perspective, off to the side", true, KvGePoint3d(300, -50, 20), true},
        {"perspective, straight ahead beyond the target", true, target - towardsViewer * 80, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The projection is set before the temporary view is created from the viewport, so that
        // the view is made with this case's projection.
        ASSERT_TRUE(setPerspective(2, c.perspective, 50));
        KvGeoTemporaryView temporary(vp);
        createTemporaryView(temporary);
        ASSERT_NE(temporary.view, nullptr);
        const KvGeVector3d pan = labelPanVector(vp, temporary.view, c.point);
        // Compared with exactly 0, so even a rounding residue in depth fails the cases that must
        // keep their distance. The point straight ahead has no sideways offset and needs no move
        // in depth even in perspective.
        EXPECT_EQ(pan.z != 0, c.depthMoves);
        // Across the line of sight the point ends up in the middle.
        const KvGePoint3d eye = temporary.view->viewingMatrix().apply(c.point);
        EXPECT_NEAR(eye.x, pan.x, 1e-9);
        EXPECT_NEAR(eye.y, pan.y, 1e-9);
    }
}

TEST(LabelEditExport, OtherModulesCallItByItsPlainName) {
    // Uses its own session instead of the fixture's, because the module folder has to be set
    // before the host starts.
    HostOptions o;
    o.moduleFolder = MAPPIX_BIN_DIR;
    HostSession host(o);
    ASSERT_TRUE(kvrxLoadModule(L"Mappix.pgx", false));
    // RTLD_NOLOAD yields a handle only if the module is already in memory, so the symbol comes
    // from the copy the host loaded. It still adds a reference, which dlclose at the end gives
    // back.
    void* module = dlopen((std::string(MAPPIX_BIN_DIR) + "/Mappix.pgx").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(module, nullptr);
    // dlsym looks up the unmangled name and knows nothing of types, so this signature must be kept
    // in step with the export by hand.
    auto edit = reinterpret_cast<int (*)(KvDbGeoPositionMarker*, bool)>(dlsym(module, "kvGeoPositionMarkerInteractiveEdit"));
    ASSERT_NE(edit, nullptr);
    auto* marker = new KvDbGeoPositionMarker(KvGePoint3d(1, 1, 0), 1, 0.5);
    {
        KvDbObjectPointer<KvDbBlockTableRecord> space(kvdbWorkingDatabase()->modelSpaceId(), KvDb::kForWrite);
        KvDbObjectId id;
        ASSERT_EQ(space->appendKvDbEntity(id, marker), Drxl::eOk);
    }
    queueMTextAnswer(KvString(L"From elsewhere"));
    EXPECT_EQ(edit(marker, true), 0);
    EXPECT_EQ(edit(nullptr, true), 0);
    // The export returns 0 on failure too, so the label's text is the real proof that the edit
    // took place.
    EXPECT_EQ(std::unique_ptr<KvDbMText>(marker->mtext())->contents(), L"From elsewhere");
    marker->close();
    dlclose(module);
}

}  // namespace
