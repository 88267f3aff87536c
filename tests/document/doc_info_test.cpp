// Per-document state: one state per drawing or one shared in single-document mode, the moves
// between the two, the backup object, the "GEOLOCATEMODE" mirror and the coordinate-system
// boundary of a drawing.

#include <gtest/gtest.h>

#include "document/backup_object.h"
#include "document/doc_info.h"
#include "draxel/geo_data.h"
#include "draxel/sysvars.h"
#include "draxel_testing/host_testing.h"
#include "support/geo_data_fixture.h"

namespace {

using draxel_testing::newDocument;
using draxel_testing::setSysVar;

// A projected system the catalogue holds, with no area of use (no EPSG code matches it).
constexpr const wchar_t* kNoAreaOfUse =
    L"PROJCS[\"Local TM\",GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,298.257223563]],"
    L"PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]],PROJECTION[\"Transverse_Mercator\"],"
    L"PARAMETER[\"latitude_of_origin\",0],PARAMETER[\"central_meridian\",10.25],PARAMETER[\"scale_factor\",0.9993],"
    L"PARAMETER[\"false_easting\",321000],PARAMETER[\"false_northing\",0],UNIT[\"metre\",1]]";

// The tests switch modes with setSdi and give the current drawing geographic data with
// addUtmGeoData; a drawing without that call has none, which several tests rely on.
class DocInfoTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The states are the module's and outlive the host: leave none behind.
        setSysVar(L"SDI", KvResBuf::ofShort(0));
        // Single-document mode has to be left first, because remove deletes nothing while it is
        // on. The host is still alive here, as members are destroyed after TearDown.
        KvGeoDocInfo::onSdiChanged();
        for (KvApDocument* doc : kvDocManagerPtr()->documents()) KvGeoDocInfo::remove(doc);
    }

    // Setting the variable does not move a state by itself; onSdiChanged does that. A test that
    // wants the mode without the move sets the variable alone.
    static void setSdi(int16_t value) {
        setSysVar(L"SDI", KvResBuf::ofShort(value));
        KvGeoDocInfo::onSdiChanged();
    }

    // A drawing in UTM zone 33 north (12 to 18 degrees east, 0 to 84 north).
    static void addUtmGeoData() {
        mappix_test::GeoDataSpec spec;
        spec.coordinateSystem = L"EPSG:32633";
        spec.longitude = 15.0;
        spec.latitude = 52.0;
        // The height of 5 comes back in the boundary test as the shift of -5 in the clip
        // transform.
        spec.designPoint = KvGePoint3d(100, 200, 5);
        spec.coordinateType = KvDbGeoData::kCoordTypGrid;
        ASSERT_FALSE(mappix_test::addGeoData(spec).isNull());
    }

    draxel_testing::HostSession m_host;
};

TEST_F(DocInfoTest, EachDocumentHasItsOwnStateAndSingleDocumentModeShareOne) {
    KvApDocument* first = kvCurDoc();
    KvGeoDocInfo* a = KvGeoDocInfo::get(first);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(KvGeoDocInfo::get(first), a);
    EXPECT_EQ(KvGeoDocInfo::getForDatabase(first->database()), a);
    EXPECT_EQ(KvGeoDocInfo::get(nullptr), nullptr);
    EXPECT_EQ(KvGeoDocInfo::getForDatabase(nullptr), nullptr);
    KvApDocument* second = newDocument(L"Drawing2.dwg");
    EXPECT_NE(KvGeoDocInfo::get(second), a);

    // Two states: switching to single-document mode moves nothing.
    setSdi(1);
    KvGeoDocInfo* one = KvGeoDocInfo::get(first);
    // With two document states there is no single one to carry over, so the shared state is a
    // separate object and both document states wait for the way back.
    EXPECT_NE(one, a);
    EXPECT_EQ(KvGeoDocInfo::get(second), one);
    // Asking for a document makes the shared state serve it, so the field names the document asked
    // for last.
    EXPECT_EQ(one->document, second);
    setSdi(0);
    EXPECT_EQ(KvGeoDocInfo::get(first), a) << "the states were kept";
}

TEST_F(DocInfoTest, TheOneStateMovesIntoSingleDocumentModeAndBack) {
    KvApDocument* doc = kvCurDoc();
    addUtmGeoData();
    KvGeoDocInfo* state = KvGeoDocInfo::get(doc);
    state->commandStack = {L"GEOMAP", L"GEOLOCATEME"};
    state->geoLocateMode.set(1, nullptr);
    ASSERT_TRUE(state->updateBoundary());
    KvDbObjectId backup;
    state->backupObjectId(backup);
    ASSERT_FALSE(backup.isNull());

    setSdi(1);
    KvGeoDocInfo* shared = KvGeoDocInfo::get(doc);
    EXPECT_EQ(shared->document, doc);
    EXPECT_EQ(shared->commandStack, (KvArray<KvString>{L"GEOMAP", L"GEOLOCATEME"}));
    EXPECT_EQ(shared->geoLocateMode.value(), 1);
    EXPECT_EQ(shared->geoLocateMode.name(), L"GEOLOCATEMODE");
    // Four edges of 9 points each make 36; the boundary came along with the move and was not
    // worked out again here.
    EXPECT_EQ(shared->csBoundary.size(), 36u);
    KvDbObjectId again;
    shared->backupObjectId(again);
    // The same id shows that the moved state still finds the existing object and does not make a
    // second one.
    EXPECT_EQ(again, backup);
    KvGeoDocInfo::remove(doc);  // single-document mode deletes nothing
    // A third entry marks the shared state, so the count of 3 after switching back proves that its
    // current contents travel, not the ones from before the first switch.
    shared->commandStack.push_back(L"GEOMAPIMAGE");

    setSdi(0);
    KvGeoDocInfo* back = KvGeoDocInfo::get(doc);
    // The contents move between two objects, so a state pointer has to be fetched again after a
    // mode switch.
    EXPECT_NE(back, shared);
    EXPECT_EQ(back->document, doc);
    EXPECT_EQ(back->commandStack.size(), 3u);
    EXPECT_EQ(back->geoLocateMode.value(), 1);
    // The shared state starts afresh (looked at without moving the state in again).
    setSysVar(L"SDI", KvResBuf::ofShort(1));
    KvGeoDocInfo* fresh = KvGeoDocInfo::get(newDocument(L"Drawing2.dwg"));
    EXPECT_TRUE(fresh->commandStack.empty());
    EXPECT_EQ(fresh->geoLocateMode.value(), 0);
}

// Single-document mode: the state that served one drawing keeps nothing of that drawing's
// for the next.
TEST_F(DocInfoTest, TheSharedStateForgetsTheDrawingItServedBefore) {
    setSdi(1);
    KvApDocument* first = kvCurDoc();
    addUtmGeoData();
    KvGeoDocInfo* state = KvGeoDocInfo::get(first);
    ASSERT_TRUE(state->updateBoundary());
    KvDbObjectId firstBackup;
    state->backupObjectId(firstBackup);
    ASSERT_FALSE(firstBackup.isNull());
    state->commandStack = {L"GEOMAP"};

    // The first pass leaves the first drawing open and ends by going back to it, so the second
    // pass again starts from a shared state with that drawing's 36 points to forget.
    for (bool closeFirst : {false, true}) {
        SCOPED_TRACE(closeFirst ? "first drawing closed" : "another drawing current");
        KvApDocument* next = newDocument(L"Next.dwg");
        if (closeFirst) {
            // remove takes the document pointer, so it comes before the close.
            KvGeoDocInfo::remove(first);
            draxel_testing::closeDocument(first);
        }
        KvGeoDocInfo* shared = KvGeoDocInfo::get(next);
        EXPECT_EQ(shared, state);
        EXPECT_TRUE(shared->csBoundary.empty());
        EXPECT_TRUE(shared->clipBoundary.m_aptPoints.empty());
        EXPECT_EQ(shared->lonLatMin, KvGePoint3d());
        EXPECT_EQ(shared->lonLatMax, KvGePoint3d());
        KvDbObjectId backup;
        shared->backupObjectId(backup);
        // An id kept from the first drawing would belong to that drawing's database, which is how
        // this comparison would catch it.
        EXPECT_EQ(backup.database(), next->database()) << "its own drawing's backup object";
        EXPECT_EQ(shared->commandStack, KvArray<KvString>{L"GEOMAP"}) << "what is not the drawing's stays";
        if (!closeFirst) {
            // Back to the first drawing: its boundary is worked out again, not carried over
            // from the other one.
            shared = KvGeoDocInfo::get(first);
            EXPECT_TRUE(shared->csBoundary.empty());
            // The next drawing is current here and has no geographic data, so 36 points can come
            // only from the document the state serves, not from the current one.
            ASSERT_TRUE(shared->updateBoundary());
            EXPECT_EQ(shared->csBoundary.size(), 36u);
        }
    }
}

TEST_F(DocInfoTest, TheBoundaryOfAUtmDrawingFollowsTheZonesAreaOfUse) {
    KvGeoDocInfo* state = KvGeoDocInfo::get(kvCurDoc());
    // A marker point: without geographic data the update succeeds and empties the boundary, yet it
    // must leave the clip outline alone.
    state->clipBoundary.m_aptPoints = {{1, 2}};
    ASSERT_TRUE(state->updateBoundary()) << "no geographic data";
    EXPECT_TRUE(state->csBoundary.empty());
    EXPECT_EQ(state->clipBoundary.m_aptPoints.size(), 1u) << "the outline keeps its points";

    addUtmGeoData();
    ASSERT_TRUE(state->updateBoundary());
    // The area of use is drawn in by 0.01 degrees on each side: 12 becomes 12.01, 18 becomes
    // 17.99, 0 becomes 0.01 and 84 becomes 83.99.
    EXPECT_NEAR(state->lonLatMin.x, 12.01, 1e-9);
    EXPECT_NEAR(state->lonLatMin.y, 0.01, 1e-9);
    EXPECT_NEAR(state->lonLatMax.x, 17.99, 1e-9);
    EXPECT_NEAR(state->lonLatMax.y, 83.99, 1e-9);
    ASSERT_EQ(state->csBoundary.size(), 36u);
    ASSERT_EQ(state->clipBoundary.m_aptPoints.size(), 36u);

    KvDbObjectPointer<KvDbGeoData> geo(kvdbWorkingDatabase()->geoDataObjectId(), KvDb::kForRead);
    ASSERT_TRUE(geo);
    // Back in longitude and latitude, the points walk the inset zone: 9 steps an edge,
    // counter-clockwise from the south-west corner.
    const double west = 12.01, east = 17.99, south = 0.01, north = 83.99;
    for (size_t i = 0; i < 36; ++i) {
        SCOPED_TRACE(i);
        const KvGePoint3d& p = state->csBoundary[i];
        // The clip outline holds the same points in the same order, with the height dropped.
        EXPECT_EQ(state->clipBoundary.m_aptPoints[i], KvGePoint2d(p.x, p.y));
        KvGePoint3d ll;
        ASSERT_EQ(geo->transformToLonLatAlt(p, ll), Drxl::eOk);
        // t runs from 0 to 8/9 and does not reach 1, so a corner belongs to the edge it starts.
        // Point 9 is the south-east corner, and point 35 lies at latitude 83.99 - 8/9 * 83.98,
        // about 9.34, so the first point is not repeated at the end.
        const double t = static_cast<double>(i % 9) / 9.0;
        KvGePoint2d expected;
        switch (i / 9) {
            case 0: expected = {west + t * (east - west), south}; break;
            case 1: expected = {east, south + t * (north - south)}; break;
            case 2: expected = {east - t * (east - west), north}; break;
            default: expected = {west, north - t * (north - south)}; break;
        }
        // The tolerance is wider than for the limits above, since these values went through the
        // projection and back.
        EXPECT_NEAR(ll.x, expected.x, 1e-6);
        EXPECT_NEAR(ll.y, expected.y, 1e-6);
    }
    EXPECT_EQ(state->clipBoundary.m_vNormal, KvGeVector3d(0, 0, 1));
    EXPECT_EQ(state->clipBoundary.m_ptPoint, KvGePoint3d::kOrigin);
    // Only the design point's height enters the transform; its x of 100 and y of 200 do not.
    EXPECT_EQ(state->clipBoundary.m_xToClipSpace, KvGeMatrix3d::translation(KvGeVector3d(0, 0, -5)));
    EXPECT_TRUE(state->clipBoundary.m_xInverseBlockRefXForm.isIdentity());
    EXPECT_FALSE(state->clipBoundary.m_bClippingFront || state->clipBoundary.m_bClippingBack || state->clipBoundary.m_bDrawBoundary);
}

TEST_F(DocInfoTest, TheBoundaryIsWorkedOutWhileItIsEmptyAndThenKept) {
    KvGeoDocInfo* state = KvGeoDocInfo::get(kvCurDoc());
    EXPECT_TRUE(state->boundary().empty()) << "no geographic data";
    addUtmGeoData();
    // The empty result of the call above was not remembered as final, so data added later is
    // picked up without an explicit update.
    ASSERT_EQ(state->boundary().size(), 36u) << "an empty boundary is looked at again";
    // The caller gets a reference to the state's own record, not a copy, so later updates show
    // through it.
    EXPECT_EQ(&state->boundaryClip(), &state->clipBoundary);
    EXPECT_EQ(state->clipBoundary.m_aptPoints.size(), 36u);

    // One made-up point is enough to stop the recalculation: the check looks at emptiness, not at
    // whether the points fit the drawing. After a change of the geographic data updateBoundary has
    // to be called.
    state->csBoundary = {KvGePoint3d(1, 2, 3)};
    EXPECT_EQ(state->boundary().size(), 1u) << "one with points is not worked out again";
    state->csBoundary.clear();
    EXPECT_EQ(state->boundaryClip().m_aptPoints.size(), 36u);
    // This is the telling check: only csBoundary was cleared, so the clip record could still have
    // held its 36 points from before.
    EXPECT_EQ(state->csBoundary.size(), 36u) << "the clip record's caller gets the boundary worked out too";
}

TEST_F(DocInfoTest, ABoundaryThatCannotBeWorkedOutLeavesTheStateAsItWas) {
    addUtmGeoData();
    KvGeoDocInfo* state = KvGeoDocInfo::get(kvCurDoc());
    ASSERT_TRUE(state->updateBoundary());
    // A full copy taken while the boundary is good, to compare with after both failures.
    const KvGeoDocInfo before = *state;
    for (const KvString& system : {KvString(kNoAreaOfUse), KvString()}) {
        SCOPED_TRACE(system.empty() ? "no coordinate system" : "no area of use");
        {
            // The inner scope closes the object after the write, before updateBoundary has to read
            // it.
            KvDbObjectPointer<KvDbGeoData> geo(kvdbWorkingDatabase()->geoDataObjectId(), KvDb::kForWrite);
            ASSERT_TRUE(geo);
            ASSERT_EQ(geo->setCoordinateSystem(system), Drxl::eOk);
        }
        // Unlike a drawing without geographic data, which counts as success with an empty
        // boundary, data that gives no area fails. The update must therefore know its result
        // before it changes a field.
        EXPECT_FALSE(state->updateBoundary());
        EXPECT_EQ(state->csBoundary, before.csBoundary);
        EXPECT_EQ(state->clipBoundary.m_aptPoints, before.clipBoundary.m_aptPoints);
        EXPECT_EQ(state->lonLatMin, before.lonLatMin);
        EXPECT_EQ(state->lonLatMax, before.lonLatMax);
    }
}

TEST_F(DocInfoTest, TheBackupObjectIsMadeOnceAndBroughtBackWhenErased) {
    KvGeoDocInfo* state = KvGeoDocInfo::get(kvCurDoc());
    KvDbObjectId id;
    state->backupObjectId(id);
    ASSERT_FALSE(id.isNull());
    EXPECT_EQ(id.database(), kvdbWorkingDatabase());
    KvDbObjectId same;
    state->backupObjectId(same);
    EXPECT_EQ(same, id);
    {
        KvDbObjectPointer<KvGeoBackupObject> obj(id, KvDb::kForWrite);
        ASSERT_TRUE(obj);
        // The erased object keeps its id, which is what lets the state bring it back instead of
        // making another.
        ASSERT_EQ(obj->erase(), Drxl::eOk);
    }
    ASSERT_TRUE(id.isErased());
    state->backupObjectId(same);
    EXPECT_EQ(same, id);
    // Checked through the id held since the start: the object behind it is live again, so ids
    // stored elsewhere stay usable.
    EXPECT_FALSE(id.isErased());
    KvDbObjectPointer<KvGeoBackupObject> reopened(id, KvDb::kForWrite);
    EXPECT_TRUE(reopened) << "closed again after the un-erase";

    KvGeoDocInfo orphan(nullptr);
    // Starts from a valid id to show that a state without a document overwrites the output with
    // null and does not leave the old value standing.
    KvDbObjectId none = id;
    orphan.backupObjectId(none);
    EXPECT_TRUE(none.isNull());
}

TEST_F(DocInfoTest, TheMirrorWritesTheDocumentsValueWhenItIsCurrent) {
    KvApDocument* first = kvCurDoc();
    KvApDocument* second = newDocument(L"Drawing2.dwg");
    // Reads the host's variable itself, so it can differ from the value a mirror keeps for its
    // document.
    auto geoLocateMode = [] {
        KvResBuf rb;
        kvedGetVar(L"GEOLOCATEMODE", &rb);
        return rb.rint;
    };
    KvGeoDocInfo* state = KvGeoDocInfo::get(first);
    state->geoLocateMode.set(1, first);  // not current: only kept
    EXPECT_EQ(geoLocateMode(), 0);
    kvDocManagerPtr()->activateDocument(first);
    // Activating the document did not need to write the value; apply is the step that carries the
    // kept 1 into the host's variable.
    EXPECT_TRUE(state->geoLocateMode.apply());
    EXPECT_EQ(geoLocateMode(), 1);
    // The second document is no longer current, so its 0 is kept in its own mirror and the
    // variable stays at 1.
    KvGeoDocInfo::get(second)->geoLocateMode.set(0, second);
    EXPECT_EQ(geoLocateMode(), 1);
    // For the current document set writes through at once, with no apply needed.
    state->geoLocateMode.set(0, first);
    EXPECT_EQ(geoLocateMode(), 0);
    EXPECT_TRUE(state->geoLocateMode.apply()) << "already holds it";

    KvGeoSysVarMirror missing(L"NOSUCHVARIABLE", 3);
    EXPECT_FALSE(missing.apply());
    // Assignment takes over the value and leaves the name, so the 3 becomes 0 while the mirror
    // still stands for its own variable.
    missing = state->geoLocateMode;
    EXPECT_EQ(missing.name(), L"NOSUCHVARIABLE");
    EXPECT_EQ(missing.value(), 0);
}

TEST_F(DocInfoTest, BlockEditingIsTheFlagOrTheHostsBlockEditor) {
    KvGeoDocInfo* state = KvGeoDocInfo::get(kvCurDoc());
    EXPECT_FALSE(state->isBlockEditing());
    state->blockEditing = true;
    EXPECT_TRUE(state->isBlockEditing());
    // The flag is cleared first, so the last check rests on the host's variable alone.
    state->blockEditing = false;
    setSysVar(L"BLOCKEDITOR", KvResBuf::ofShort(1));
    EXPECT_TRUE(state->isBlockEditing());
}

}  // namespace
