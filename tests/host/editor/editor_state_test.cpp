// The pick-first selection and the wait cursor.

#include <gtest/gtest.h>

#include <vector>

#include "draxel/db.h"
#include "draxel/editor.h"
#include "draxel/selection.h"
#include "draxel/sysvars.h"
#include "draxel/wait_cursor.h"
#include "draxel_testing/editor_state.h"
#include "draxel_testing/host_testing.h"

using draxel_testing::HostSession;

namespace {

// Entities are put into the model space of a fresh host, preselected, and the selection is read
// back, both directly and from inside commands registered with and without the flag for using it.
// The command's reading travels to the test through globals, so the test compares them after each
// run. A last test counts nested wait cursor showings and checks the host's record of them.
KvDbObjectId addEntity() {
    KvDbDatabase* db = kvdbWorkingDatabase();
    KvDbObjectPointer<KvDbBlockTableRecord> space(db->modelSpaceId(), KvDb::kForWrite);
    auto* e = new KvDbEntity();
    KvDbObjectId id;
    space->appendKvDbEntity(id, e);
    e->close();
    return id;
}

std::vector<KvDbObjectId> g_seen;
bool g_active = false;
void readSelection() {
    g_active = kvedSSPickfirstIsActive();
    KvArray<KvDbObjectId> ids;
    // On failure the call empties ids, so copying it to g_seen without looking at the status also
    // clears what an earlier command left there.
    kvedGetPickfirstSelectionSet(ids);
    g_seen = ids;
}

}  // namespace

TEST(HostPickfirst, TheSelectionIsReadInOrderWithoutErasedObjects) {
    HostSession host;
    const KvDbObjectId a = addEntity(), b = addEntity(), c = addEntity();
    // Starts with one entry so that the failed read below can be seen to empty the array.
    KvArray<KvDbObjectId> ids{KvDbObjectId::kNull};
    EXPECT_FALSE(kvedSSPickfirstIsActive());
    EXPECT_EQ(kvedGetPickfirstSelectionSet(ids), RTERROR);
    EXPECT_TRUE(ids.empty());

    // Given in an order other than that of creation, so the result {c, a} shows that the order of
    // selection is kept.
    draxel_testing::setPickfirst({c, a, b});
    {
        KvDbObjectPointer<KvDbEntity> e(b, KvDb::kForWrite);
        e->erase();
    }
    EXPECT_TRUE(kvedSSPickfirstIsActive());
    ASSERT_EQ(kvedGetPickfirstSelectionSet(ids), RTNORM);
    EXPECT_EQ(ids, (KvArray<KvDbObjectId>{c, a}));
    // The erased b is left out of what is read, 2 ids, but stays in the stored selection, 3 ids.
    EXPECT_EQ(draxel_testing::pickfirst().size(), 3u) << "reading it changes nothing";

    // With PICKFIRST at 0 the selection counts as inactive and can't be read, even though one was
    // set above.
    draxel_testing::setSysVar(L"PICKFIRST", KvResBuf::ofShort(0));
    EXPECT_FALSE(kvedSSPickfirstIsActive());
    EXPECT_EQ(kvedGetPickfirstSelectionSet(ids), RTERROR);
}

TEST(HostPickfirst, OnlyACommandThatUsesThePickSetFindsIt) {
    HostSession host;
    const KvDbObjectId a = addEntity();
    KvEdCommandStack::get()->addCommand(L"TEST", L"USES", nullptr, KvCmd::kUsePickSet, readSelection);
    KvEdCommandStack::get()->addCommand(L"TEST", L"IGNORES", nullptr, 0, readSelection);
    draxel_testing::setPickfirst({a});
    // USES has to run first: IGNORES clears the selection, so in the other order there would be
    // nothing left to find.
    ASSERT_TRUE(kvedRunCommand(L"USES"));
    EXPECT_TRUE(g_active);
    EXPECT_EQ(g_seen, (std::vector<KvDbObjectId>{a}));
    ASSERT_TRUE(kvedRunCommand(L"IGNORES"));
    EXPECT_FALSE(g_active);
    EXPECT_TRUE(g_seen.empty());
    EXPECT_TRUE(draxel_testing::pickfirst().empty()) << "the other command cleared it";
}

TEST(HostWaitCursor, ShowingsNestAndAnEarlyEndCounts) {
    HostSession host;
    EXPECT_FALSE(kvedIsWaitCursorShown());
    {
        KvEdWaitCursor outer;
        EXPECT_TRUE(kvedIsWaitCursorShown());
        {
            KvEdWaitCursor inner;
            inner.end();
            // A second end() on the same object does nothing, and neither does its destructor
            // afterwards. If they counted, the outer showing would be ended too early.
            inner.end();
            EXPECT_TRUE(kvedIsWaitCursorShown()) << "the outer one still shows it";
        }
        outer.end();
        EXPECT_FALSE(kvedIsWaitCursorShown());
    }
    // An unmatched end must not push the count below zero, or the next showing would not turn the
    // cursor on.
    kvedEndWaitCursor();
    EXPECT_FALSE(kvedIsWaitCursorShown()) << "an end without a showing";
    { KvEdWaitCursor again; }
    // The nested pair counts as one showing and the later object as the second. The events agree:
    // on and off appear when the first showing begins and the last one ends, not for the inner
    // object.
    EXPECT_EQ(draxel_testing::waitCursorShowings(), 2);
    std::vector<KvString> seen;
    for (const KvString& e : draxel_testing::events())
        if (e.rfind(L"waitCursor", 0) == 0) seen.push_back(e);
    EXPECT_EQ(seen, (std::vector<KvString>{L"waitCursor on", L"waitCursor off", L"waitCursor on", L"waitCursor off"}));
}
