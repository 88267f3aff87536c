// The transient base's fields as the viewport user interface reads and sets them.

#include <gtest/gtest.h>

#include "util/runtime/gs_transient.h"

namespace {

// Stands in for a derived class with fixed answers, so a value that comes back through the base
// shows which override was reached.
class Probe : public GsTransient {
public:
    bool isPersistent() const override { return false; }
    KvDbObjectId id() const override { return {}; }

protected:
    // The 4 is a marker: when setAttributes(nullptr) answers 4, the base has forwarded the call
    // here.
    uint32_t subSetAttributes(KvGiDrawableTraits*) override { return 4; }
    bool subWorldDraw(KvGiWorldDraw*) override { return false; }
    void subViewportDraw(KvGiViewportDraw*) override {}
};

}  // namespace

// Two defaults are not zero, property2 at 5 and kind at -1, so a base that merely cleared its
// fields would fail here.
TEST(GsTransient, DefaultsOfANewInstance) {
    Probe t;
    EXPECT_FALSE(t.isVisible());
    EXPECT_EQ(t.property1(), 0);
    EXPECT_EQ(t.property2(), 5);
    EXPECT_EQ(t.kind(), -1);
    EXPECT_TRUE(t.prepareForViewport(nullptr));
    EXPECT_FALSE(t.reserved6());
    EXPECT_EQ(t.reserved1(), 0);
    EXPECT_EQ(t.reserved2(1, 2, true), 0);
    EXPECT_FALSE(t.reserved3(nullptr));
    // The drawable defaults hand over to the derived class.
    EXPECT_EQ(t.setAttributes(nullptr), 4u);
    EXPECT_FALSE(t.worldDraw(nullptr));
    EXPECT_EQ(t.isA(), KvGiDrawable::desc());
}

// The setters answer the new value, not the previous one: setProperty1(-7) gives -7 although the
// field held 0.
TEST(GsTransient, SettersAnswerWhatTheyStoreAndToggleFlips) {
    Probe t;
    EXPECT_TRUE(t.toggleVisible());
    EXPECT_FALSE(t.toggleVisible());
    EXPECT_FALSE(t.isVisible());
    EXPECT_TRUE(t.setVisible(true));
    EXPECT_TRUE(t.isVisible());
    EXPECT_EQ(t.setProperty1(-7), -7);
    EXPECT_EQ(t.setProperty2(12), 12);
    EXPECT_EQ(t.property1(), -7);
    EXPECT_EQ(t.property2(), 12);
}
