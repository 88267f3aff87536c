// Moving an entity to the bottom of model space's draw order, with the sort-entities table
// and the extension dictionary made on first need.

#include <gtest/gtest.h>

#include "draxel/documents.h"
#include "draxel/sortents.h"
#include "draxel_testing/host_testing.h"
#include "util/host/draw_order.h"

using draxel_testing::HostSession;

namespace {

// Checks that moveToBottom puts one entity first in model space's draw order and that the storage
// it needs is created once and then reused. addEntity appends a new entity to a block, closes it
// and returns its id. drawOrder reads the stored order back through the block's extension
// dictionary. Both helpers let go of the block on return, so the calls under test find it closed.
KvDbObjectId addEntity(KvDbObjectId blockId) {
    KvDbObjectPointer<KvDbBlockTableRecord> block(blockId, KvDb::kForWrite);
    auto* e = new KvDbEntity;
    KvDbObjectId id;
    block->appendKvDbEntity(id, e);
    e->close();
    return id;
}

// Creates nothing: a missing dictionary or table gives an empty list with hasTable false. hasTable
// also demands that the table names model space as its block, so a table tied to another block
// does not count.
KvArray<KvDbObjectId> drawOrder(KvDbDatabase* db, bool& hasTable) {
    KvArray<KvDbObjectId> ids;
    hasTable = false;
    KvDbObjectPointer<KvDbBlockTableRecord> ms(db->modelSpaceId(), KvDb::kForRead);
    KvDbObjectPointer<KvDbDictionary> dict(ms->extensionDictionary(), KvDb::kForRead);
    KvDbObjectId tableId;
    if (!dict || dict->getAt(L"DRXL_SORTENTS", tableId) != Drxl::eOk) return ids;
    KvDbObjectPointer<KvDbSortentsTable> table(tableId, KvDb::kForRead);
    hasTable = table && table->blockId() == db->modelSpaceId();
    if (table) table->getFullDrawOrder(ids);
    return ids;
}

}  // namespace

TEST(MoveToBottom, CreatesTheTableAndTheDictionaryWhenNeeded) {
    HostSession host;
    KvDbDatabase* db = kvdbWorkingDatabase();
    KvDbObjectId a = addEntity(db->modelSpaceId());
    KvDbObjectId b = addEntity(db->modelSpaceId());
    KvDbObjectId c = addEntity(db->modelSpaceId());
    {
        // The inner scope closes model space again before moveToBottom has to change it.
        KvDbObjectPointer<KvDbBlockTableRecord> ms(db->modelSpaceId(), KvDb::kForRead);
        ASSERT_TRUE(ms->extensionDictionary().isNull());
    }
    ASSERT_EQ(moveToBottom(c), Drxl::eOk);
    bool hasTable = false;
    // Only c moves; a and b keep their relative order.
    EXPECT_EQ(drawOrder(db, hasTable), (KvArray<KvDbObjectId>{c, a, b}));
    EXPECT_TRUE(hasTable);

    // Again: the same dictionary and table are used.
    KvDbObjectId dictId;
    ASSERT_EQ(getModelSpaceExtensionDictionary(db, dictId), Drxl::eOk);
    // Counted after the first move, so a second dictionary or table made by the next call would
    // raise the number.
    size_t objects = db->numObjects();
    ASSERT_EQ(moveToBottom(b), Drxl::eOk);
    EXPECT_EQ(db->numObjects(), objects);
    EXPECT_EQ(drawOrder(db, hasTable), (KvArray<KvDbObjectId>{b, c, a}));
    KvDbObjectId again;
    ASSERT_EQ(getModelSpaceExtensionDictionary(db, again), Drxl::eOk);
    EXPECT_EQ(again, dictId);
}

TEST(MoveToBottom, RefusesWhatItCannotOrder) {
    HostSession host;
    KvDbDatabase* db = kvdbWorkingDatabase();
    // A null id belongs to no database, which is reported apart from an entity in the wrong block.
    EXPECT_EQ(moveToBottom(KvDbObjectId()), Drxl::eNoDatabase);
    KvDbObjectId inPaper = addEntity(db->paperSpaceId());
    KvDbObjectId inModel = addEntity(db->modelSpaceId());
    EXPECT_EQ(moveToBottom(inPaper), Drxl::eInvalidInput);
    bool hasTable = false;
    // drawOrder fills the list only from a table, so the refused paper space call has still left
    // one behind for model space.
    EXPECT_EQ(drawOrder(db, hasTable), (KvArray<KvDbObjectId>{inModel}));  // nothing moved
}

TEST(ModelSpaceExtensionDictionary, UsesABlockTheCallerHoldsOpenForWrite) {
    HostSession host;
    KvDbDatabase* db = kvdbWorkingDatabase();
    KvDbObjectPointer<KvDbBlockTableRecord> ms(db->modelSpaceId(), KvDb::kForWrite);
    KvDbObjectId dictId;
    ASSERT_EQ(getModelSpaceExtensionDictionary(db, dictId), Drxl::eOk);
    // Read through the block already held open: the new dictionary must show here at once, and the
    // helper must leave the caller's write access as it was.
    EXPECT_EQ(ms->extensionDictionary(), dictId);
    EXPECT_TRUE(ms->isWriteEnabled());
    EXPECT_EQ(getModelSpaceExtensionDictionary(nullptr, dictId), Drxl::eNoDatabase);
}
