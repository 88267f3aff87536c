// The world-UCS guard of a command: restores the previous UCS on the way out, only when it
// switched.

#include <gtest/gtest.h>

#include <cmath>

#include "draxel/ucs.h"
#include "draxel_testing/host_testing.h"
#include "util/host/ucs_guard.h"

using draxel_testing::HostSession;

TEST(WorldUcsGuard, SwitchesToWorldAndRestoresOnLeaving) {
    HostSession host;
    KvGeMatrix3d rotated = KvGeMatrix3d::translation({10, 0, 0}) *
                           KvGeMatrix3d::rotation(M_PI / 2, KvGeVector3d::kZAxis, KvGePoint3d::kOrigin);
    ASSERT_EQ(kvedSetCurrentUCS(rotated), Drxl::eOk);
    {
        WorldUcsGuard guard;
        guard.switchToWorld();
        EXPECT_TRUE(guard.isSet());
        KvGeMatrix3d now;
        kvedGetCurrentUCS(now);
        EXPECT_TRUE(now.isIdentity());
    }
    KvGeMatrix3d after;
    kvedGetCurrentUCS(after);
    EXPECT_EQ(after, rotated);
    // The host converts through the restored UCS: its origin is world (10, 0, 0).
    KvGePoint3d w, u;
    ASSERT_TRUE(kvdbUcs2Wcs(KvGePoint3d(0, 0, 0), w));
    EXPECT_TRUE(w.isEqualTo(KvGePoint3d(10, 0, 0)));
    ASSERT_TRUE(kvdbWcs2Ucs(KvGePoint3d(10, 1, 0), u));
    EXPECT_NEAR(u.x, 1, 1e-9);
    EXPECT_NEAR(u.y, 0, 1e-9);
}

TEST(WorldUcsGuard, InTheWorldAlreadyNothingIsSwitchedOrRestored) {
    HostSession host;
    KvGeMatrix3d shifted = KvGeMatrix3d::translation({5, 5, 0});
    ASSERT_EQ(kvedSetCurrentUCS(shifted), Drxl::eOk);
    ASSERT_EQ(kvedSetCurrentUCS(KvGeMatrix3d()), Drxl::eOk);
    {
        WorldUcsGuard guard;
        guard.switchToWorld();
        EXPECT_FALSE(guard.isSet());
    }
    // The earlier UCS is still the previous one: the guard did not walk back.
    ASSERT_EQ(kvedRestorePreviousUCS(), Drxl::eOk);
    KvGeMatrix3d now;
    kvedGetCurrentUCS(now);
    EXPECT_EQ(now, shifted);

    // A guard whose restore fails stays set.
    ASSERT_EQ(kvedRestorePreviousUCS(), Drxl::eOk);
    EXPECT_EQ(kvedRestorePreviousUCS(), Drxl::eNotApplicable);
    WorldUcsGuard guard;
    guard.set();
    restorePreviousUcs(guard);
    EXPECT_TRUE(guard.isSet());
    guard.clear();
}
