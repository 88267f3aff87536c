// The transient manager and the viewports' user-interface elements, and the debug check that
// catches a drawable destroyed while a viewport still shows it.

#include <gtest/gtest.h>

#include <memory>

#include "draxel/vp_ui_element.h"
#include "support/graphics_fixture.h"

using namespace graphics_test;
using draxel_testing::HostSession;

namespace {

// Exercises two ways of showing extra graphics in a viewport: drawables registered with the
// transient manager, which the caller keeps owning, and elements handed to a viewport's list,
// which deletes them. The transient tests add, update and erase by mode, sub-mode and viewport
// number, then read the lists back through this helper. Destroying a drawable that is still
// registered leaves a stale record, and a record still there when the host stops ends the process.
// CountingElement reports its preparation and deletion so that the last test can follow drawing
// and ownership.
std::vector<const KvGiDrawable*> drawablesOf(int vp) {
    std::vector<const KvGiDrawable*> out;
    for (auto& t : draxel_testing::transients(vp)) out.push_back(t.drawable);
    return out;
}

// An element that counts how often the host prepared it and whether it was deleted.
class CountingElement : public IKvVpUiElement {
public:
    // The counter belongs to the test and must outlive the element, whose destructor writes
    // through the pointer.
    CountingElement(int32_t kind, int* deleted) : m_kind(kind), m_deleted(deleted) {}
    ~CountingElement() override { ++*m_deleted; }
    bool isPersistent() const override { return false; }
    KvDbObjectId id() const override { return KvDbObjectId(); }
    bool isVisible() const override { return m_visible; }
    bool setVisible(bool v) override { return m_visible = v; }
    bool toggleVisible() override { return m_visible = !m_visible; }
    // Counts before deciding, so a declined call is counted too. Returning false keeps the element
    // out of the picture.
    bool prepareForViewport(KvViewport* vp) override {
        ++prepared;
        return vp != nullptr && allow;
    }
    void reserved5() override {}
    int32_t property1() const override { return 0; }
    int32_t setProperty1(int32_t v) override { return v; }
    int32_t property2() const override { return 0; }
    int32_t setProperty2(int32_t v) override { return v; }
    int32_t kind() const override { return m_kind; }
    bool reserved6() const override { return false; }
    int prepared = 0;
    bool allow = true;

protected:
    uint32_t subSetAttributes(KvGiDrawableTraits*) override { return 0; }
    // A filled magenta disc around the origin, which covers the middle pixel (400, 300) that the
    // test samples.
    bool subWorldDraw(KvGiWorldDraw* wd) override {
        wd->subEntityTraits().setTrueColor(KvCmEntityColor(255, 0, 255));
        wd->subEntityTraits().setFillType(kKvGiFillAlways);
        wd->geometry().circle(KvGePoint3d(0, 0, 0), 5, KvGeVector3d(0, 0, 1));
        return true;
    }
    void subViewportDraw(KvGiViewportDraw*) override {}

private:
    int32_t m_kind;
    int* m_deleted;
    // A new element stays hidden until setVisible(true).
    bool m_visible = false;
};

}  // namespace

TEST(Transients, AreAddedErasedAndUpdatedByModeSubModeAndViewport) {
    HostSession host;
    KvGiTransientManager* tm = kvgiGetTransientManager();
    ASSERT_NE(tm, nullptr);
    ASSERT_EQ(draxel_testing::splitViewport(2, true), 3);
    LambdaDrawable tileA, tileB, overlay, sprite;
    // Added first but expected last in the drawing order below, so the order cannot come from the
    // order of adding alone.
    EXPECT_TRUE(tm->addTransient(&overlay, kKvGiDirectShortTerm, 112, {2}));
    EXPECT_TRUE(tm->addTransient(&tileA, kKvGiMain, -2, {2, 3}));
    EXPECT_TRUE(tm->addTransient(&sprite, kKvGiMain, 0, {2}));
    EXPECT_TRUE(tm->addTransient(&tileB, kKvGiMain, -2, {2}));
    // The four refusals leave the lists untouched, as the exact lists below confirm.
    EXPECT_FALSE(tm->addTransient(&tileB, kKvGiMain, -2, {2})) << "already there";
    EXPECT_FALSE(tm->addTransient(&tileB, kKvGiMain, -2, {7})) << "no viewport 7";
    EXPECT_FALSE(tm->addTransient(nullptr, kKvGiMain, 0, {2}));
    EXPECT_FALSE(tm->addTransient(&tileB, KvGiTransientDrawingMode(9), 0, {2}));
    // Drawing order: by mode, then sub-mode, then as added.
    EXPECT_EQ(drawablesOf(2), (std::vector<const KvGiDrawable*>{&tileA, &tileB, &sprite, &overlay}));
    EXPECT_EQ(drawablesOf(3), (std::vector<const KvGiDrawable*>{&tileA}));
    auto records = draxel_testing::transients(2);
    EXPECT_NE(records[0].className.find("LambdaDrawable"), std::string::npos) << records[0].className;
    EXPECT_EQ(records[3].mode, kKvGiDirectShortTerm);
    EXPECT_EQ(records[3].subMode, 112);

    tm->updateTransient(&overlay, {2});
    tm->updateTransient(&overlay, {3});  // not there: nothing
    EXPECT_EQ(draxel_testing::transients(2)[3].updates, 1);
    // Erases from viewport 3 alone; viewport 2 keeps its own entry for the same drawable.
    EXPECT_TRUE(tm->eraseTransient(&tileA, {3}));
    EXPECT_EQ(drawablesOf(3), std::vector<const KvGiDrawable*>{});
    EXPECT_EQ(drawablesOf(2).size(), 4u);
    EXPECT_FALSE(tm->eraseTransient(&tileA, {3})) << "erasing one that is not there is harmless";
    // Takes out both tiles with one call, as they share the mode and sub-mode; sprite has sub-mode
    // 0 and stays.
    EXPECT_TRUE(tm->eraseTransients(kKvGiMain, -2, {2}));
    EXPECT_EQ(drawablesOf(2), (std::vector<const KvGiDrawable*>{&sprite, &overlay}));
    // An empty viewport list still finds the overlay in viewport 2, so no number has to be given.
    EXPECT_TRUE(tm->eraseTransient(&overlay, {}));
    EXPECT_TRUE(tm->eraseTransient(&sprite, {2}));

    // Transients stay with their viewport across a layout switch (its number is another's there).
    EXPECT_TRUE(tm->addTransient(&tileA, kKvGiMain, -2, {2}));
    draxel_testing::switchLayout(L"Layout1");
    EXPECT_TRUE(draxel_testing::transients(2).empty()) << "the layout's viewport 2 holds nothing";
    EXPECT_TRUE(tm->eraseTransient(&tileA, {2})) << "found in model space's viewport 2 while it is not shown";
    draxel_testing::switchLayout(L"Model");
    EXPECT_TRUE(draxel_testing::transients(2).empty());

    // While unavailable the getter returns null, so callers have to check it. The same manager
    // comes back afterwards.
    draxel_testing::setTransientManagerAvailable(false);
    EXPECT_EQ(kvgiGetTransientManager(), nullptr);
    draxel_testing::setTransientManagerAvailable(true);
    EXPECT_EQ(kvgiGetTransientManager(), tm);
}

TEST(Transients, ADrawableDestroyedWhileShownIsCaught) {
    HostSession host;
    // Held by pointer so the test can pick the moment it is destroyed.
    auto doomed = std::make_unique<LambdaDrawable>();
    doomed->world = [](KvGiWorldDraw* wd) {
        KvGePoint3d p[2] = {{0, 0, 0}, {10, 10, 0}};
        return wd->geometry().polyline(2, p);
    };
    ASSERT_TRUE(kvgiGetTransientManager()->addTransient(doomed.get(), kKvGiMain, -2, {2}));
    // A second drawable in the same viewport shows that only the dead one is dropped.
    LambdaDrawable keeper;
    ASSERT_TRUE(kvgiGetTransientManager()->addTransient(&keeper, kKvGiMain, 0, {2}));
    doomed.reset();
    auto stale = draxel_testing::staleTransients();
    ASSERT_EQ(stale.size(), 1u);
    // Read after the object is gone, so the class name has to come from the record and not from
    // the drawable.
    EXPECT_NE(stale[0].className.find("LambdaDrawable"), std::string::npos);
    EXPECT_EQ(stale[0].viewportNumber, 2);
    EXPECT_EQ(stale[0].mode, kKvGiMain);
    EXPECT_EQ(stale[0].subMode, -2);
    // The viewport let go of it: nothing draws a dead drawable.
    EXPECT_EQ(drawablesOf(2), (std::vector<const KvGiDrawable*>{&keeper}));
    draxel_testing::Picture pic;
    EXPECT_TRUE(draxel_testing::renderViewport(2, pic));
    // Taking the records also clears them. One left behind would make stopHost fail, as the death
    // test below shows.
    EXPECT_EQ(draxel_testing::takeStaleTransients().size(), 1u);
    EXPECT_TRUE(draxel_testing::staleTransients().empty());
    // Erased while still alive, because keeper is a local and would otherwise become a stale
    // record itself.
    kvgiGetTransientManager()->eraseTransient(&keeper, {2});
    // A drawable erased before it goes leaves nothing behind.
    {
        LambdaDrawable polite;
        kvgiGetTransientManager()->addTransient(&polite, kKvGiMain, 0, {2});
        kvgiGetTransientManager()->eraseTransient(&polite, {2});
    }
    EXPECT_TRUE(draxel_testing::staleTransients().empty());
}

TEST(TransientsDeathTest, StoppingTheHostWithACaughtFaultFailsLoudly) {
    // This style runs the binary again for the child process, so the child does not inherit the
    // parent's threads halfway through their work.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The host is started and stopped inside the statement, hence in the child alone. The drawable
    // has to die before stopHost, which is what reports it.
    EXPECT_DEATH(
        {
            draxel_testing::startHost();
            auto doomed = std::make_unique<LambdaDrawable>();
            kvgiGetTransientManager()->addTransient(doomed.get(), kKvGiMain, 0, {2});
            doomed.reset();
            draxel_testing::stopHost();
        },
        "transient\\(s\\) pointed to a drawable that was destroyed while shown:\n  .*LambdaDrawable in viewport 2");
}

TEST(UiElements, TheListOwnsItsElementsAndTheRendererDrawsTheVisibleOnes) {
    HostSession host;
    int deleted = 0;
    KvViewport* vp = draxel_testing::viewport(2);
    KvVpUiElementList& list = vp->uiElements();
    // Plain new, because the list takes over ownership on add; the test never deletes either
    // element.
    auto* pin = new CountingElement(12, &deleted);
    auto* other = new CountingElement(3, &deleted);
    ASSERT_TRUE(list.add(pin));
    ASSERT_TRUE(list.add(other));
    // Refusing the same pointer twice matters for ownership: two entries would mean two deletions.
    EXPECT_FALSE(list.add(pin));
    EXPECT_EQ(list.findFirstOfKind(12), pin);
    EXPECT_EQ(list.findFirstOfKind(99), nullptr);
    list.elementChanged(pin);
    list.redraw(pin, true, true);
    EXPECT_EQ(list.changeCount(), 1);
    EXPECT_EQ(list.redrawCount(), 1);

    draxel_testing::Picture pic;
    ASSERT_TRUE(draxel_testing::renderViewport(2, pic));
    EXPECT_EQ(pin->prepared, 0) << "not visible: not even prepared";
    EXPECT_TRUE(near(pic.at(400, 300), rgbOf(draxel_testing::modelBackground()), 1));
    pin->setVisible(true);
    ASSERT_TRUE(draxel_testing::renderViewport(2, pic));
    EXPECT_EQ(pin->prepared, 1);
    EXPECT_TRUE(near(pic.at(400, 300), {255, 0, 255}, 1));
    // The element stays visible but now returns false from prepareForViewport, which is enough to
    // keep its disc out.
    pin->allow = false;
    ASSERT_TRUE(draxel_testing::renderViewport(2, pic));
    EXPECT_TRUE(near(pic.at(400, 300), rgbOf(draxel_testing::modelBackground()), 1)) << "the element declined";

    // Removal deletes the element, so pin must not be used from here on.
    EXPECT_EQ(list.removeAllOfKind(12), 1);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(list.count(), 1u);
    EXPECT_TRUE(draxel_testing::staleTransients().empty());
    // The rest goes with the viewport: closing the drawing deletes it.
    draxel_testing::closeDocument(kvCurDoc());
    // The second deletion is other's. The viewport and its list are gone as well, so vp and list
    // must not be used after the close.
    EXPECT_EQ(deleted, 2);
    EXPECT_TRUE(draxel_testing::staleTransients().empty());
}
