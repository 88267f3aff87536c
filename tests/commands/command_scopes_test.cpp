// The document lock and transaction scopes of the command bodies, over the host's document
// manager and transaction manager.

#include "commands/command_scopes.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "draxel/documents.h"
#include "draxel/editor.h"
#include "draxel/geo_data.h"
#include "draxel/transactions.h"
#include "draxel_testing/host_testing.h"
#include "support/geo_data_fixture.h"

using draxel_testing::HostSession;

namespace {

KvDbObjectId addEntity() {
    KvDbDatabase* db = kvdbWorkingDatabase();
    KvDbObjectPointer<KvDbBlockTableRecord> space(db->modelSpaceId(), KvDb::kForWrite);
    auto* entity = new KvDbEntity();
    KvDbObjectId id;
    // Until the append succeeds the entity belongs to this function, so a failure deletes it and
    // returns a null id. After success the database owns it, and it is closed, not deleted.
    if (space->appendKvDbEntity(id, entity) != Drxl::eOk) {
        delete entity;
        return {};
    }
    entity->close();
    return id;
}

// A failed ASSERT leaves this helper but not the test that called it, so the caller goes on and
// its own checks must still make sense.
void eraseObject(KvDbObjectId id) {
    KvDbObjectPointer<KvDbObject> obj(id, KvDb::kForWrite);
    ASSERT_TRUE(obj);
    ASSERT_EQ(obj->erase(), Drxl::eOk);
}

int count(const KvString& event) {
    auto ev = draxel_testing::events();
    return static_cast<int>(std::count(ev.begin(), ev.end(), event));
}

// Starts as true so that the false expected later can come from nothing but the probe having run.
// It is a global because a command handler takes no arguments and returns nothing.
bool g_probeLocked = true;
void probeCommand() {
    KvGeoDocLockScope scope;
    g_probeLocked = scope.locked();
}

}  // namespace

TEST(TransactionScope, AbortTakesBackWhatWasAddedAndErased) {
    HostSession host;
    KvDbDatabase* db = kvdbWorkingDatabase();
    KvDbObjectId before = addEntity();
    KvDbObjectId added, geo;
    {
        // The scope is left without setCommit, so its end must abort. Three kinds of change are
        // made inside it: an added entity, added geographic data and an erased older entity.
        KvGeoTransactionScope scope;
        ASSERT_NE(scope.transaction(), nullptr);
        added = addEntity();
        geo = mappix_test::addGeoData({});
        eraseObject(before);
        EXPECT_TRUE(before.isErased());
    }
    EXPECT_EQ(count(L"abortTransaction"), 1);
    EXPECT_TRUE(added.isErased());
    EXPECT_TRUE(geo.isErased());
    KvDbObjectId id;
    // The database's own lookup must fail too; it is not enough that the object is marked as
    // erased.
    EXPECT_NE(kvdbGetGeoDataObjId(db, id), Drxl::eOk);
    EXPECT_FALSE(before.isErased());
    EXPECT_EQ(kvCurDoc()->transactionManager()->numActiveTransactions(), 0);
}

TEST(TransactionScope, CommitKeepsTheWork) {
    HostSession host;
    KvDbObjectId added, geo;
    {
        KvGeoTransactionScope scope;
        added = addEntity();
        geo = mappix_test::addGeoData({});
        // This call is what separates keeping the work from losing it: the test above leaves it
        // out and ends in abortTransaction.
        scope.setCommit();
    }
    EXPECT_EQ(count(L"endTransaction"), 1);
    EXPECT_EQ(count(L"abortTransaction"), 0);
    EXPECT_FALSE(added.isErased());
    KvDbObjectId id;
    EXPECT_EQ(kvdbGetGeoDataObjId(kvdbWorkingDatabase(), id), Drxl::eOk);
    EXPECT_EQ(id, geo);
}

TEST(TransactionScope, ErasedGeographicDataComesBackOnAbort) {
    HostSession host;
    KvDbDatabase* db = kvdbWorkingDatabase();
    KvDbObjectId geo = mappix_test::addGeoData({});
    {
        KvGeoTransactionScope scope;
        // Declared after the scope, so it is destroyed first: the object is closed again before
        // the abort has to restore it.
        KvDbObjectPointer<KvDbGeoData> data(geo, KvDb::kForWrite);
        ASSERT_EQ(data->eraseFromDb(), Drxl::eOk);
    }
    KvDbObjectId id;
    ASSERT_EQ(kvdbGetGeoDataObjId(db, id), Drxl::eOk);
    EXPECT_EQ(id, geo);
}

// A committed inner scope keeps its work only as far as the outer one. The entity is alive after
// the inner block and erased once the outer scope aborts.
TEST(TransactionScope, AbortingTheOuterTakesBackACommittedInner) {
    HostSession host;
    KvApTransactionManager* tm = kvCurDoc()->transactionManager();
    KvDbObjectId inner, outer;
    {
        KvGeoTransactionScope outerScope;
        outer = addEntity();
        {
            KvGeoTransactionScope innerScope;
            EXPECT_EQ(tm->numActiveTransactions(), 2);
            inner = addEntity();
            innerScope.setCommit();
        }
        EXPECT_FALSE(inner.isErased());
    }
    EXPECT_TRUE(inner.isErased());
    EXPECT_TRUE(outer.isErased());
    // Both calls are refused because the two scopes closed exactly what they opened, leaving no
    // transaction active.
    EXPECT_EQ(tm->endTransaction(), Drxl::eNotApplicable);
    EXPECT_EQ(tm->abortTransaction(), Drxl::eNotApplicable);
}

TEST(TransactionScope, NoDocumentNoTransaction) {
    HostSession host;
    draxel_testing::closeDocument(kvCurDoc());
    // Closing the document may log events of its own; clearing them lets the last check show that
    // a scope without a document neither starts nor aborts anything.
    draxel_testing::clearEvents();
    {
        KvGeoTransactionScope scope;
        EXPECT_EQ(scope.transaction(), nullptr);
    }
    EXPECT_TRUE(draxel_testing::events().empty());
}

TEST(DocLockScope, LocksOnlyOutsideACommand) {
    HostSession host;
    KvApDocument* doc = kvCurDoc();
    {
        KvGeoDocLockScope scope;
        EXPECT_TRUE(scope.locked());
        EXPECT_EQ(doc->lockMode(), KvAp::kWrite);
    }
    // The lock goes with the scope that took it, so the document is back to unlocked.
    EXPECT_EQ(doc->lockMode(), KvAp::kNotLocked);

    // The scope has to be tried from within a running command, so a small one is registered for
    // it. The group is removed at the end so that the host does not keep the handler.
    ASSERT_EQ(KvEdCommandStack::get()->addCommand(L"TEST", L"PROBE", L"PROBE", 0, &probeCommand), Drxl::eOk);
    ASSERT_TRUE(kvedRunCommand(L"PROBE"));
    EXPECT_FALSE(g_probeLocked);  // the command's own lock covers it
    KvEdCommandStack::get()->removeGroup(L"TEST");
}
