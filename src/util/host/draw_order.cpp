/*
 * Sends an entity to the bottom of model space's draw order through the sort-entities table kept
 * in the block's extension dictionary. moveToBottom first gets the dictionary from
 * getModelSpaceExtensionDictionary, then opens the table or adds a new one, and finally asks the
 * table to do the move. Objects are opened for read and upgraded only when something has to be
 * created.
 */
#include "util/host/draw_order.h"

#include "draxel/sortents.h"

namespace {

const wchar_t kSortentsKey[] = L"DRXL_SORTENTS";

}  // namespace

Drxl::ErrorStatus getModelSpaceExtensionDictionary(KvDbDatabase* db, KvDbObjectId& dictId) {
    if (!db) return Drxl::eNoDatabase;
    KvDbObjectId msId = db->modelSpaceId();
    KvDbObject* block = nullptr;
    Drxl::ErrorStatus es = kvdbOpenObject(block, msId, KvDb::kForRead);
    // Remembers who opened the block: only a block opened here is upgraded and closed below, while
    // one the caller holds stays open.
    bool opened = es == Drxl::eOk;
    if (es == Drxl::eWasOpenForWrite) {
        // A block the caller already holds open for write is used as it is.
        block = db->objectOf(msId.handle());
    } else if (es != Drxl::eOk) {
        return es;
    }
    if (!block) return Drxl::eNullObjectId;
    dictId = block->extensionDictionary();
    if (dictId.isNull()) {
        // Creating the dictionary changes the block, so a block opened for read has to be upgraded
        // first. The id is read again afterwards because the earlier one was null.
        es = opened ? block->upgradeOpen() : Drxl::eOk;
        if (es == Drxl::eOk) es = block->createExtensionDictionary();
        if (es == Drxl::eOk) dictId = block->extensionDictionary();
    }
    if (opened) block->close();
    return es;
}

Drxl::ErrorStatus moveToBottom(KvDbObjectId entityId) {
    KvDbDatabase* db = entityId.database();
    if (!db) return Drxl::eNoDatabase;
    KvDbObjectId dictId;
    Drxl::ErrorStatus es = getModelSpaceExtensionDictionary(db, dictId);
    if (es != Drxl::eOk) return es;

    KvDbObjectPointer<KvDbDictionary> dict(dictId, KvDb::kForRead);
    if (!dict) return dict.openStatus();
    KvDbObjectId tableId;
    es = dict->getAt(kSortentsKey, tableId);
    KvDbObjectPointer<KvDbSortentsTable> table;
    if (es == Drxl::eOk) {
        es = table.open(tableId, KvDb::kForWrite);
        if (es != Drxl::eOk) return es;
    } else if (es == Drxl::eKeyNotFound) {
        // Owned by this function until setAt succeeds, hence the delete on failure; after that it
        // is closed, not deleted.
        auto* fresh = new KvDbSortentsTable();
        fresh->setBlockId(db->modelSpaceId());
        es = dict->upgradeOpen();
        if (es == Drxl::eOk) es = dict->setAt(kSortentsKey, fresh, tableId);
        if (es != Drxl::eOk) {
            delete fresh;
            return es;
        }
        // The new table stays open for write from its addition; the pointer closes it.
        fresh->close();
        // Reopened by id so that an existing table and a new one both reach the move through the
        // same pointer.
        es = table.open(tableId, KvDb::kForWrite);
        if (es != Drxl::eOk) return es;
    } else {
        return es;
    }
    dict.close();
    return table->moveToBottom({entityId});
}
