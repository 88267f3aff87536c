// Viewports of a drawing: model space and layouts with their database objects, pixel
// conversions both ways, the per-drawing and per-viewport variables, graphics views and
// kernels, and the reactors that hear of every change.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <tuple>
#include <string>
#include <vector>

#include "draxel/editor.h"
#include "draxel/gs.h"
#include "draxel/layout.h"
#include "draxel/sysvars.h"
#include "support/graphics_fixture.h"

using namespace graphics_test;
using draxel_testing::HostSession;

namespace {

// Checks the host's viewports from several sides: the database objects behind them, conversion
// between world and pixels, system variables, reactor messages, and the graphics views and
// kernels. The helpers here read and set variables, list viewports and find one by its database
// id. Recorder and LayoutRecorder register themselves with the host's notifiers and write each
// message to a log, so the order of events can be compared as text. Tests change state through
// draxel_testing or a system variable and then read it back through the public functions.
// Drawings, layouts and viewports share this state, so the order of steps within a test matters.
int16_t var(const wchar_t* name) {
    KvResBuf v;
    EXPECT_EQ(kvedGetVar(name, &v), RTNORM) << name;
    return v.rint;
}

// The value is narrowed to 16 bits, so it has to fit a short. The status is returned rather than
// checked, since several tests expect RTERROR.
int setVar(const wchar_t* name, int value) {
    KvResBuf v = KvResBuf::ofShort(int16_t(value));
    return kvedSetVar(name, &v);
}

std::vector<KvViewport*> all() {
    KvArray<KvViewport*> v;
    getAllViewports(v);
    return v;
}

// Unlike all(), this leaves out viewports that are switched off.
std::vector<KvViewport*> visible() {
    KvArray<KvViewport*> v;
    getVisViewport(v);
    return v;
}

// A model space tile has a table record id and a null entity id, and a layout viewport has it the
// other way round. Whichever is set identifies the viewport.
KvDbObjectId idOf(const KvViewport* vp) { return vp->vpRecId().isNull() ? vp->vportEntityId() : vp->vpRecId(); }

// Searches all viewports, including those that are off, and returns null when none has the id.
KvViewport* findById(KvDbObjectId id) {
    for (KvViewport* vp : all())
        if (idOf(vp) == id) return vp;
    return nullptr;
}

// Records what every kind of reactor hears, in order.
struct Recorder : KvEditorReactor, KvViewportReactor, KvDbDatabaseReactor {
    std::vector<std::string> log;
    KvDbDatabase* db = nullptr;
    // Registers with the editor, the viewport notifier and one database. The database must outlive
    // the recorder, because the destructor still calls it to unregister.
    explicit Recorder(KvDbDatabase* database) : db(database) {
        KvEditor::get()->addReactor(this);
        kvedKvViewportAddReactor(this);
        db->addReactor(this);
    }
    ~Recorder() override {
        KvEditor::get()->removeReactor(this);
        kvedKvViewportRemoveReactor(this);
        db->removeReactor(this);
    }
    // Narrows character by character, which is enough for the plain ASCII names compared here.
    static std::string n(const wchar_t* s) { return std::string(s, s + std::wcslen(s)); }
    void viewChanged() override { log.push_back("viewChanged"); }
    void layoutToBeSwitched(const wchar_t* a, const wchar_t* b) override {
        log.push_back("editor layoutToBeSwitched " + n(a) + " " + n(b));
    }
    void layoutSwitched(const wchar_t* a) override { log.push_back("editor layoutSwitched " + n(a)); }
    void sysVarChanged(const wchar_t* name, bool ok) override { log.push_back("sysVarChanged " + n(name) + (ok ? "" : " failed")); }
    // The log keeps the viewport number and then the raw change value, so \"viewportChanged 2 1\"
    // is viewport 2 with value 1.
    void viewportChanged(KvViewport* vp, int changes) override {
        log.push_back("viewportChanged " + std::to_string(vp->number()) + " " + std::to_string(changes));
    }
    void viewportToBeDestroyed(KvViewport* vp) override { log.push_back("viewportToBeDestroyed " + std::to_string(vp->number())); }
    void viewportCreated(KvViewport* vp) override { log.push_back("viewportCreated " + std::to_string(vp->number())); }
    void viewportInvalidated(KvViewport* vp) override { log.push_back("viewportInvalidated " + std::to_string(vp->number())); }
    void objectAppended(const KvDbDatabase*, const KvDbObject* obj) override {
        std::string what = n(obj->isA()->name().c_str());
        // A viewport is found by its id at the moment its object is appended.
        if (what == "KvDbViewport" || what == "KvDbViewportTableRecord")
            what += findById(obj->objectId()) ? " found" : " not found";
        // This record type points to a viewport by id, so the log also tells whether that viewport
        // could already be found when the record was appended.
        if (auto* vx = dynamic_cast<const KvDbVXTableRecord*>(obj)) what += findById(vx->viewportId()) ? " refers" : " dangles";
        log.push_back("appended " + what);
    }
    void objectErased(const KvDbDatabase*, const KvDbObject* obj, bool erasing) override {
        // The callback also reports objects being unerased, with erasing false; those are not
        // logged.
        if (erasing) log.push_back("erased " + n(obj->isA()->name().c_str()));
    }
};

// The layout manager's reactor, apart from the editor's.
struct LayoutRecorder : KvDbLayoutManagerReactor {
    std::vector<std::string> log;
    // Registers with the layout manager, whose messages are logged without the \"editor\" prefix
    // so the two sources can be told apart.
    LayoutRecorder() { KvDbLayoutManager::get()->addReactor(this); }
    ~LayoutRecorder() override { KvDbLayoutManager::get()->removeReactor(this); }
    void layoutToBeSwitched(const wchar_t* a, const wchar_t* b) override {
        log.push_back("toBeSwitched " + Recorder::n(a) + " " + Recorder::n(b));
    }
    void layoutSwitched(const wchar_t* a) override { log.push_back("switched " + Recorder::n(a)); }
};

}  // namespace

TEST(Viewports, ANewDrawingShowsModelSpaceAndHasTwoLayouts) {
    HostSession host;
    KvDbDatabase* db = kvdbWorkingDatabase();
    EXPECT_FALSE(db->dbmod()) << "a new drawing's viewports do not modify it";
    EXPECT_EQ(draxel_testing::viewportNumbers(), std::vector<int>({2}));
    EXPECT_EQ(var(L"TILEMODE"), 1);
    EXPECT_EQ(var(L"CVPORT"), 2);
    KvViewport* vp = draxel_testing::viewport(2);
    ASSERT_NE(vp, nullptr);
    EXPECT_FALSE(vp->vpRecId().isNull());
    EXPECT_TRUE(vp->vportEntityId().isNull());
    {
        KvDbObjectPointer<KvDbViewportTableRecord> record(vp->vpRecId(), KvDb::kForRead);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->getName(), L"*Active");
    }
    // The y values count downward, so the first corner is the lower left and the second the upper
    // right.
    EXPECT_EQ(vp->firstCorner(), (KvPixelCorner{0, 600}));
    EXPECT_EQ(vp->secondCorner(), (KvPixelCorner{800, 0}));
    EXPECT_EQ(vp->windowClientHeight(), 600);
    EXPECT_DOUBLE_EQ(vp->aspectRatio(), 800.0 / 600);
    double px, py;
    vp->pixelSize(px, py);
    // World units per pixel: the view height spread over 600 rows. Pixels are square, so the x
    // size is the same.
    EXPECT_DOUBLE_EQ(py, vp->viewHeight() / 600);
    EXPECT_DOUBLE_EQ(px, py);
    // In model space the active id is the table record's; in a layout, further down, it is the
    // viewport entity's.
    EXPECT_EQ(kvedActiveViewportId(), vp->vpRecId());

    KvDbLayoutManager* lm = KvDbLayoutManager::get();
    EXPECT_EQ(lm->layoutNames(), (KvArray<KvString>{L"Model", L"Layout1", L"Layout2"}));
    EXPECT_EQ(lm->findActiveLayout(), L"Model");
    EXPECT_EQ(lm->getActiveLayoutBTRId(), db->modelSpaceId());

    // The name is given in lower case on purpose: the lookup ignores case, and Layout1 becomes
    // current.
    ASSERT_TRUE(draxel_testing::switchLayout(L"layout1"));
    EXPECT_EQ(var(L"TILEMODE"), 0);
    EXPECT_EQ(var(L"CVPORT"), 1) << "paper space itself is current after the switch";
    EXPECT_EQ(draxel_testing::viewportNumbers(), std::vector<int>({1, 2}));
    EXPECT_EQ(lm->getActiveLayoutBTRId(), db->paperSpaceId());
    KvDbObjectId layoutId = lm->findLayoutNamed(L"Layout1");
    {
        KvDbObjectPointer<KvDbBlockTableRecord> block(db->paperSpaceId(), KvDb::kForRead);
        EXPECT_EQ(block->layoutId(), layoutId);
    }
    KvViewport* paper = draxel_testing::viewport(1);
    KvViewport* entity = draxel_testing::viewport(2);
    EXPECT_TRUE(paper->isPaperSpaceViewport());
    EXPECT_TRUE(paper->vpRecId().isNull());
    EXPECT_FALSE(paper->vportEntityId().isNull());
    EXPECT_FALSE(entity->isPaperSpaceViewport());
    {
        KvDbObjectPointer<KvDbLayout> layout(layoutId, KvDb::kForRead);
        // The layout lists its viewports with the paper-space one first, in the same order as
        // their numbers.
        EXPECT_EQ(layout->getViewportArray(), (KvArray<KvDbObjectId>{paper->vportEntityId(), entity->vportEntityId()}));
        KvDbObjectPointer<KvDbViewport> e(entity->vportEntityId(), KvDb::kForRead);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->blockId(), db->paperSpaceId());
        EXPECT_GT(e->width(), 0);
    }
    EXPECT_EQ(visible(), (std::vector<KvViewport*>{paper, entity}));
    // Switching a viewport off removes it from the visible list but not from the full one, so it
    // keeps its number and can be switched on again.
    ASSERT_TRUE(draxel_testing::setViewportOn(2, false));
    EXPECT_EQ(visible(), (std::vector<KvViewport*>{paper}));
    EXPECT_EQ(all(), (std::vector<KvViewport*>{paper, entity}));
    EXPECT_EQ(setVar(L"CVPORT", 2), RTERROR) << "a viewport that is off cannot be activated";
    ASSERT_TRUE(draxel_testing::setViewportOn(2, true));
    EXPECT_EQ(setVar(L"CVPORT", 2), RTNORM);
    EXPECT_EQ(kvedActiveViewportId(), entity->vportEntityId());
    // An unknown name is refused with an error, and the valid switch that follows still works.
    EXPECT_EQ(lm->setCurrentLayout(L"Nowhere"), Drxl::eKeyNotFound);
    ASSERT_EQ(lm->setCurrentLayout(L"Model"), Drxl::eOk);
    // Compares pointers: the viewport object itself survived the time spent in the layout.
    EXPECT_EQ(draxel_testing::viewport(2), vp) << "model space's viewport comes back as it was";
}

TEST(Viewports, WorldAndPixelsConvertBothWaysExactly) {
    HostSession host;
    struct Case {
        const char* name;
        KvViewData view;
        bool split;
    };
    KvViewData top;
    KvViewData twisted;
    twisted.twist = 0.7;
    twisted.center = KvGePoint2d(12, -7);
    // A skewed direction and a target away from the origin catch conversions that work only for a
    // view from above or around zero.
    KvViewData oblique;
    oblique.direction = KvGeVector3d(1, -2, 0.5);
    oblique.target = KvGePoint3d(100, 200, 3);
    KvViewData persp = oblique;
    persp.perspective = true;
    persp.lensLength = 28;
    const Case cases[] = {{"top", top, false}, {"twisted", twisted, false}, {"oblique", oblique, false},
                          {"perspective", persp, false}, {"perspective in a split viewport", persp, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int n = 2;
        // The new viewport does not start at pixel 0, so this case also covers the offset of its
        // left edge. It runs last and is joined again below.
        if (c.split) n = draxel_testing::splitViewport(2, true);
        ASSERT_TRUE(draxel_testing::setView(n, c.view));
        KvViewport* vp = draxel_testing::viewport(n);
        // The steps of 37.5 and 41.25 also land between whole pixels, so rounding anywhere on the
        // way would exceed the tolerance.
        for (double x = vp->firstCorner().x; x <= vp->secondCorner().x; x += 37.5)
            for (double y = 0; y <= 600; y += 41.25) {
                KvGePoint3d w;
                // A pixel stands for a whole line of sight. The conversion picks one point on it,
                // and the check below shows which.
                ASSERT_TRUE(kvedCoordFromPixelToWorld(n, KvGePoint2d(x, y), w));
                KvGePoint2d back;
                ASSERT_TRUE(kvedCoordFromWorldToPixel(n, w, back));
                EXPECT_NEAR(back.x, x, 1e-7);
                EXPECT_NEAR(back.y, y, 1e-7);
                // The point lies in the view plane through the target.
                EXPECT_NEAR((w - vp->viewTarget()).dotProduct(vp->viewDirection()), 0, 1e-7);
            }
        // The view-plane conversion agrees with the pixel one at the viewport's middle.
        KvGePoint3d middle;
        KvPixelCorner a = vp->firstCorner(), b = vp->secondCorner();
        kvedCoordFromPixelToWorld(n, KvGePoint2d((a.x + b.x) / 2.0, 600 - (a.y + b.y) / 2.0), middle);
        KvGePoint3d viaPlane = vp->viewPlaneToWorld(KvGePoint3d(vp->viewCenter().x, vp->viewCenter().y, 0));
        EXPECT_NEAR(middle.distanceTo(viaPlane), 0, 1e-7);
        // Goes back to a single model viewport, so the split does not outlast its case.
        if (c.split) draxel_testing::joinModelViewports();
    }
}

TEST(Viewports, ProjectionsPutKnownPointsWhereTheyBelong) {
    HostSession host;
    KvViewData v;  // top view, height 100: 6 pixels a unit, origin in the middle
    ASSERT_TRUE(draxel_testing::setView(2, v));
    EXPECT_NEAR(pixelOf(2, {0, 0, 0}).x, 400, 1e-9);
    // 10 units right of the middle is 400 + 60 = 460, and 5 units up is 300 - 30 = 270.
    EXPECT_NEAR(pixelOf(2, {10, 5, 7}).x, 460, 1e-9);
    EXPECT_NEAR(pixelOf(2, {10, 5, 7}).y, 270, 1e-9) << "y grows downward; z does not show from above";
    v.twist = M_PI / 2;  // turned counter-clockwise: world +X points up the screen
    ASSERT_TRUE(draxel_testing::setView(2, v));
    EXPECT_NEAR(pixelOf(2, {10, 0, 0}).x, 400, 1e-9);
    // The 10 units along X now run up the screen: 300 - 60 = 240.
    EXPECT_NEAR(pixelOf(2, {10, 0, 0}).y, 240, 1e-9);
    // Looking from the front (from -Y): x to the right, z up.
    v = KvViewData();
    v.direction = KvGeVector3d(0, -1, 0);
    ASSERT_TRUE(draxel_testing::setView(2, v));
    // Here y is depth and does not show, while z 10 moves the point up 60 pixels to 240.
    EXPECT_NEAR(pixelOf(2, {0, 50, 10}).x, 400, 1e-9);
    EXPECT_NEAR(pixelOf(2, {0, 50, 10}).y, 240, 1e-9);
    EXPECT_NEAR(pixelOf(2, {10, 0, 0}).x, 460, 1e-9);
    // Perspective: the camera on the direction at height * lens / 24; nearer things are larger.
    v = KvViewData();
    v.perspective = true;
    v.lensLength = 48;
    ASSERT_TRUE(draxel_testing::setView(2, v));
    KvViewport* vp = draxel_testing::viewport(2);
    // The default height of 100 times 48 / 24 gives 200.
    EXPECT_NEAR(vp->cameraPosition().z, 200, 1e-9);
    EXPECT_NEAR(pixelOf(2, {10, 0, 0}).x, 460, 1e-9) << "at the target's depth as in a parallel view";
    // The point is 100 from the camera and the target 200, so the offset doubles from 60 to 120
    // pixels: 400 + 120 = 520.
    EXPECT_NEAR(pixelOf(2, {10, 0, 100}).x, 520, 1e-9) << "halfway to the camera: twice as large";
    KvGePoint2d behind;
    // At z 250 the point is behind the camera at 200 and has no pixel, so the conversion reports
    // failure.
    EXPECT_FALSE(kvedCoordFromWorldToPixel(2, {0, 0, 250}, behind));
    EXPECT_FALSE(kvedCoordFromWorldToPixel(9, {0, 0, 0}, behind)) << "no viewport 9";
}

TEST(Viewports, VariablesBelongToTheirDrawingAndViewport) {
    HostSession host;
    // Set before the split, so the check below shows that the new viewport does not inherit the
    // value.
    ASSERT_EQ(setVar(L"GEOMAPMODE", 1), RTNORM);
    int second = draxel_testing::splitViewport(2, true);
    ASSERT_EQ(second, 3);
    KvViewport* a = draxel_testing::viewport(2);
    KvViewport* b = draxel_testing::viewport(3);
    EXPECT_EQ(var(L"GEOMAPMODE"), 1);
    ASSERT_TRUE(draxel_testing::activateViewport(3));
    EXPECT_EQ(var(L"CVPORT"), 3);
    EXPECT_EQ(var(L"GEOMAPMODE"), 0) << "the new viewport has its own value";
    ASSERT_EQ(setVar(L"GEOMAPMODE", 3), RTNORM);
    EXPECT_EQ(a->geoMapMode(), 1);
    EXPECT_EQ(b->geoMapMode(), 3);
    // Current without activation: the variables follow, the active viewport stays.
    ASSERT_TRUE(kvAppServicesGlobals()->setCurrentViewport(a));
    EXPECT_EQ(var(L"GEOMAPMODE"), 1);
    EXPECT_EQ(var(L"CVPORT"), 3);
    EXPECT_EQ(kvDefaultGlobals()->currentViewport(), a);
    // No such viewport, and below a value TILEMODE does not take; both are refused with an error.
    EXPECT_EQ(setVar(L"CVPORT", 9), RTERROR);
    EXPECT_EQ(setVar(L"TILEMODE", 5), RTERROR);

    // A second drawing has its own space and viewports.
    KvApDocument* first = kvCurDoc();
    // The new drawing becomes the current one at once, as the variables read next are already its
    // own.
    KvApDocument* other = draxel_testing::newDocument(L"Drawing2.dwg");
    EXPECT_EQ(var(L"TILEMODE"), 1);
    EXPECT_EQ(var(L"CVPORT"), 2);
    EXPECT_EQ(var(L"GEOMAPMODE"), 0);
    EXPECT_FALSE(kvAppServicesGlobals()->setCurrentViewport(a)) << "a viewport of another drawing";
    // Setting TILEMODE to 0 switches this drawing to a layout, where paper space, number 1, is
    // current.
    ASSERT_EQ(setVar(L"TILEMODE", 0), RTNORM);
    EXPECT_EQ(var(L"CVPORT"), 1);
    // Activating a drawing brings back its own state: the first one is still in model space with
    // viewport 3 active.
    ASSERT_EQ(kvDocManagerPtr()->activateDocument(first), Drxl::eOk);
    EXPECT_EQ(var(L"TILEMODE"), 1);
    EXPECT_EQ(var(L"CVPORT"), 3);
    EXPECT_EQ(var(L"GEOMAPMODE"), 1) << "the first drawing's current viewport is still the one made current";
    ASSERT_EQ(kvDocManagerPtr()->activateDocument(other), Drxl::eOk);
    // The second drawing likewise stayed in its layout while the first was active.
    EXPECT_EQ(var(L"TILEMODE"), 0);
}

TEST(Viewports, EveryChangeTellsTheReactors) {
    HostSession host;
    // Created after the host session, so it is destroyed and unregistered before the session ends.
    Recorder rec(kvdbWorkingDatabase());
    LayoutRecorder layouts;
    using Log = std::vector<std::string>;
    // Empties the log as it reads it, so each comparison covers just the events since the last
    // take and an unexpected extra message fails the next one.
    auto take = [&] {
        Log out;
        out.swap(rec.log);
        return out;
    };

    draxel_testing::panView(2, {5, 0, 0});
    draxel_testing::zoomView(2, 2);
    draxel_testing::orbitView(2, 0.3, -0.4);
    draxel_testing::twistView(2, 0.1);
    // Pan, zoom, orbit and twist each send exactly one message.
    EXPECT_EQ(take(), Log(4, "viewChanged"));
    draxel_testing::setPerspective(2, true, 35);
    // Turning perspective on is a view change and also a viewport change with value 2; splits,
    // resizes and joins below send value 1.
    EXPECT_EQ(take(), (Log{"viewChanged", "viewportChanged 2 2"}));
    draxel_testing::setInteractive(2, true);
    EXPECT_EQ(take(), (Log{"viewChanged"}));
    EXPECT_TRUE(kvgsGetCurrent3dKvGsView(2)->isInteractive());

    draxel_testing::splitViewport(2, false);
    // The new record is appended when its viewport can already be found by id, then the viewport
    // is announced, and last the old one reports its new size.
    EXPECT_EQ(take(), (Log{"appended KvDbViewportTableRecord found", "viewportCreated 3", "viewportChanged 2 1"}));
    draxel_testing::invalidateViewport(3);
    EXPECT_EQ(take(), (Log{"viewportInvalidated 3"}));
    draxel_testing::setDrawingWindowSize(1000, 500);
    EXPECT_EQ(take(), (Log{"viewportChanged 2 1", "viewportChanged 3 1"}));
    EXPECT_EQ(draxel_testing::viewport(3)->secondCorner(), (KvPixelCorner{1000, 0}));
    draxel_testing::joinModelViewports();
    // On the way out the announcement comes first, so a reactor can still use the viewport before
    // its record is erased.
    EXPECT_EQ(take(), (Log{"viewportToBeDestroyed 3", "erased KvDbViewportTableRecord", "viewportChanged 2 1"}));

    ASSERT_TRUE(draxel_testing::switchLayout(L"Layout1"));
    EXPECT_EQ(take(), (Log{"editor layoutToBeSwitched Model Layout1", "editor layoutSwitched Layout1"}));
    // The layout manager's own reactors hear the same pair as the editor's, once each.
    EXPECT_EQ(layouts.log, (Log{"toBeSwitched Model Layout1", "switched Layout1"}));
    int added = draxel_testing::addLayoutViewport(100, 100, 300, 250);
    EXPECT_EQ(added, 3);
    // The second record refers to the viewport by id, so the viewport has to be there first.
    // Erasing below runs in reverse: the referring record goes before the viewport entity.
    EXPECT_EQ(take(), (Log{"appended KvDbViewport found", "appended KvDbVXTableRecord refers", "viewportCreated 3"}));
    EXPECT_TRUE(draxel_testing::eraseLayoutViewport(3));
    EXPECT_EQ(take(), (Log{"viewportToBeDestroyed 3", "erased KvDbVXTableRecord", "erased KvDbViewport"}));
    EXPECT_FALSE(draxel_testing::eraseLayoutViewport(1)) << "not the paper-space viewport";
    // Through the variable, as the user typing TILEMODE.
    ASSERT_EQ(setVar(L"TILEMODE", 1), RTNORM);
    // The variable's own message comes last, once the switch it caused is complete.
    EXPECT_EQ(take(), (Log{"editor layoutToBeSwitched Layout1 Model", "editor layoutSwitched Model", "sysVarChanged TILEMODE"}));

    KvGsGraphicsKernel* kernel = KvGsManager::acquireGraphicsKernel(KvGsKernelDescriptor::k3DDrawing);
    KvGsView* view = kernel->createView();
    kvgsGetViewParameters(2, view);
    // Copies viewport 2's parameters into a temporary view and back. Even with the same values,
    // the write counts as one view change.
    ASSERT_TRUE(kvgsSetViewParameters(2, view, true, false, true));
    EXPECT_EQ(take(), (Log{"viewChanged"}));
    // The view goes back to the kernel that created it, before the kernel itself is released.
    kernel->deleteView(view);
    KvGsManager::releaseGraphicsKernel(kernel);

    // A closing drawing's viewports go, each announced.
    KvApDocument* second = draxel_testing::newDocument(L"Drawing2.dwg");
    // Throws away whatever opening the drawing logged, so only the closing is counted.
    take();
    draxel_testing::closeDocument(second);
    Log closing = take();
    // Just the number of announcements is compared here, not their order.
    EXPECT_EQ(std::count(closing.begin(), closing.end(), "viewportToBeDestroyed 2"), 3) << "its tile and two layouts' entities";
    EXPECT_EQ(std::count(closing.begin(), closing.end(), "viewportToBeDestroyed 1"), 2);
}

TEST(GraphicsViews, FollowTheirViewportAndAreReplacedWithItsGraphics) {
    HostSession host;
    // Interning gives one pointer for equal text, so tags can be compared by address; the case of
    // the letters matters.
    const KvUniqueString* tag = KvUniqueString::Intern(L"3D Drawing");
    EXPECT_EQ(tag, KvUniqueString::Intern(L"3D Drawing"));
    EXPECT_NE(tag, KvUniqueString::Intern(L"3d drawing"));
    KvGsView* view = kvgsGetCurrent3dKvGsView(2);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->hasTag(tag));
    EXPECT_EQ(view, draxel_testing::viewport(2)->graphicsView());
    draxel_testing::panView(2, {10, 20, 0});
    draxel_testing::zoomView(2, 4);
    EXPECT_EQ(kvgsGetCurrent3dKvGsView(2), view) << "the same object while the graphics stay";
    // The pan of 10 along x moves the target, and the zoom by 4 shrinks the field from 100 to 100
    // / 4 = 25.
    EXPECT_NEAR(view->target().x, 10, 1e-9);
    EXPECT_NEAR(view->fieldHeight(), 25, 1e-9);
    EXPECT_FALSE(view->isPerspective());
    // Changing the kind replaces the view, so the earlier pointer is not used again and the view
    // is fetched anew.
    ASSERT_TRUE(draxel_testing::setGraphicsKind(2, draxel_testing::GraphicsKind::k2D));
    KvGsView* plain = kvgsGetCurrent3dKvGsView(2);
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->hasTag(tag));
    ASSERT_TRUE(draxel_testing::setGraphicsKind(2, draxel_testing::GraphicsKind::kNone));
    // A viewport without graphics has no view, so callers must expect null; making it interactive
    // then fails too.
    EXPECT_EQ(kvgsGetCurrent3dKvGsView(2), nullptr);
    EXPECT_FALSE(draxel_testing::setInteractive(2, true));
    draxel_testing::switchLayout(L"Layout2");
    ASSERT_NE(kvgsGetCurrent3dKvGsView(1), nullptr);
    EXPECT_FALSE(kvgsGetCurrent3dKvGsView(1)->hasTag(tag)) << "paper space draws in 2-D";
    EXPECT_TRUE(kvgsGetCurrent3dKvGsView(2)->hasTag(tag));
    // Each view knows the viewport it shows, by number and id.
    int added = draxel_testing::addLayoutViewport(500, 400, 700, 500);
    ASSERT_EQ(added, 3);
    const KvGsClientViewInfo& info = kvgsGetCurrent3dKvGsView(3)->clientViewInfo();
    EXPECT_EQ(info.viewportNumber, 3);
    // The id in the view is the entity's, since this viewport belongs to a layout; in model space
    // it would be the table record's.
    EXPECT_EQ(info.viewportObjectId, draxel_testing::viewport(3)->vportEntityId());
    EXPECT_FALSE(info.viewportObjectId.isNull());
}

TEST(GraphicsViews, ParametersGoThroughATemporaryViewAndBackUnchanged) {
    HostSession host;
    KvViewData v;
    v.target = KvGePoint3d(3, 4, 5);
    v.direction = KvGeVector3d(0.3, -0.8, 0.5);
    v.twist = 0.4;
    v.center = KvGePoint2d(6, -2);
    v.height = 70;
    v.perspective = true;
    v.lensLength = 42;
    ASSERT_TRUE(draxel_testing::setView(2, v));
    const KvGePoint3d probes[] = {{0, 0, 0}, {20, -10, 4}, {-15, 30, -8}};
    std::vector<KvGePoint2d> before;
    // The pixel positions before the round trip are the reference; comparing pictures of points
    // catches a loss in any one view parameter.
    for (const KvGePoint3d& p : probes) before.push_back(pixelOf(2, p));

    int kernels, devices, views;
    // Taken before anything is created, so the comparison at the end shows that the test gave
    // everything back.
    draxel_testing::graphicsObjectCounts(kernels, devices, views);
    KvGsGraphicsKernel* kernel = KvGsManager::acquireGraphicsKernel(KvGsKernelDescriptor::k3DDrawing);
    // A second acquire returns the same kernel but still counts, which is why it is released twice
    // at the end.
    EXPECT_EQ(KvGsManager::acquireGraphicsKernel(KvGsKernelDescriptor::k3DDrawing), kernel);
    KvGsDevice* device = kernel->createOffScreenDevice();
    device->onSize(800, 600);
    KvGsClientViewInfo info{2, draxel_testing::viewport(2)->vpRecId()};
    KvGsView* view = kernel->createView(&info);
    EXPECT_TRUE(view->hasTag(KvUniqueString::Intern(L"3D Drawing")));
    EXPECT_EQ(view->clientViewInfo().viewportNumber, 2);
    ASSERT_TRUE(device->add(view));
    // Reads the viewport into the view; kvgsSetViewParameters below writes the other way, from the
    // clone.
    ASSERT_TRUE(kvgsGetViewParameters(2, view));
    EXPECT_TRUE(view->isPerspective());
    EXPECT_NEAR(view->lensLength(), 42, 1e-9);
    // The clone carries over the camera and the tag, and from here on it changes independently of
    // view.
    KvGsView* clone = view->clone();
    EXPECT_EQ(clone->position(), view->position());
    EXPECT_TRUE(clone->hasTag(KvUniqueString::Intern(L"3D Drawing")));
    ASSERT_TRUE(kvgsSetViewParameters(2, clone, true, false, true));
    for (size_t i = 0; i < std::size(probes); ++i) {
        KvGePoint2d after = pixelOf(2, probes[i]);
        EXPECT_NEAR(after.x, before[i].x, 1e-6);
        EXPECT_NEAR(after.y, before[i].y, 1e-6);
    }
    // Dolly in eye coordinates: one unit to the right moves camera and target along the screen's x.
    KvGePoint3d target = clone->target(), position = clone->position();
    // Works on the clone after its parameters were written back, so the viewport itself is not
    // moved and its x axis can serve as the reference.
    clone->dolly(KvGeVector3d(1, 0, 0));
    KvGeVector3d moved = clone->target() - target;
    EXPECT_NEAR(moved.length(), 1, 1e-12);
    EXPECT_NEAR(moved.dotProduct(draxel_testing::viewport(2)->viewXAxis()), 1, 1e-9);
    EXPECT_NEAR((clone->position() - position).length(), 1, 1e-12);
    // The viewing matrix maps the target to the origin of eye coordinates, and has to follow the
    // dolly.
    EXPECT_NEAR(clone->viewingMatrix().apply(clone->target()).distanceTo(KvGePoint3d::kOrigin), 0, 1e-9);
    // The clone is deleted directly. The view is taken off its device first and then returned to
    // the kernel, and the device goes through the manager.
    delete clone;
    device->erase(view);
    kernel->deleteView(view);
    kvgsGetGsManager()->destroyDevice(device);
    KvGsManager::releaseGraphicsKernel(kernel);
    KvGsManager::releaseGraphicsKernel(kernel);
    int k2, d2, v2;
    draxel_testing::graphicsObjectCounts(k2, d2, v2);
    EXPECT_EQ(std::make_tuple(k2, d2, v2), std::make_tuple(kernels, devices, views));
}

TEST(GraphicsViews, TheViewToolsZoomABoxIntoTheView) {
    HostSession host;
    // The service must be absent at first, otherwise the check after loading would prove nothing.
    EXPECT_FALSE(kvrxServiceIsRegistered(L"KvCoreVmTools"));
    ASSERT_TRUE(kvrxLoadModule(L"KvVMTools.kcm", false));
    ASSERT_TRUE(kvrxServiceIsRegistered(L"KvCoreVmTools"));
    // The lookup gives an untyped address, so the cast has to match the exported function's
    // signature exactly.
    auto zoom = reinterpret_cast<KvDoZoomExtentsOnViewFn>(
        kvrxDynamicLinker()->getSymbolAddress(L"KvCoreVmTools", "doZoomExtentsOnView"));
    ASSERT_NE(zoom, nullptr);
    // A wide, flat box far from the origin, so neither the default target nor the default height
    // would show it.
    const KvGePoint3d lo(1000, 2000, 0), hi(1300, 2100, 50);
    for (bool perspective : {false, true}) {
        SCOPED_TRACE(perspective ? "perspective" : "parallel");
        KvViewData v;
        v.direction = KvGeVector3d(1, -1, 1);
        v.perspective = perspective;
        draxel_testing::setView(2, v);
        // A clone, so the zoom leaves the viewport alone until the result is written back below.
        KvGsView* view = kvgsGetCurrent3dKvGsView(2)->clone();
        zoom(view, lo, hi);
        // The three bits of i choose low or high for x, y and z, which visits all eight corners: i
        // = 5 gives high x, low y, high z.
        for (int i = 0; i < 8; ++i)
            EXPECT_TRUE(view->pointInView(KvGePoint3d((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z)));
        // A point 200 units outside the box has to fall out of view, so a zoom that shows far too
        // much fails as well.
        EXPECT_FALSE(view->pointInView(KvGePoint3d(lo.x - 200, lo.y, lo.z)));
        EXPECT_EQ(view->isPerspective(), perspective);
        ASSERT_TRUE(kvgsSetViewParameters(2, view, true, false, true));
        // The box's centre: (1000 + 1300) / 2 = 1150, (2000 + 2100) / 2 = 2050 and 50 / 2 = 25.
        KvGePoint2d p = pixelOf(2, KvGePoint3d(1150, 2050, 25));
        EXPECT_NEAR(p.x, 400, 1e-6) << "the box's centre in the middle";
        EXPECT_NEAR(p.y, 300, 1e-6);
        delete view;
    }
    // After unloading, the address in zoom must not be called any more; the lookup by name returns
    // null again.
    ASSERT_TRUE(kvrxUnloadModule(L"KvVMTools.kcm", false));
    EXPECT_FALSE(kvrxServiceIsRegistered(L"KvCoreVmTools"));
    EXPECT_EQ(kvrxDynamicLinker()->getSymbolAddress(L"KvCoreVmTools", "doZoomExtentsOnView"), nullptr);
}
