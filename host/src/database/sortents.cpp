// The sort-entities table.

#include "draxel/sortents.h"

#include <algorithm>

// Keeps a draw order for the entities of one block, bottom first. The stored order may lag behind
// the block, so getFullDrawOrder merges it with the block's present entities. moveToBottom and
// moveToTop both go through reorder, which starts from that merged order and stores the result
// whole.
KvRxClass* KvDbSortentsTable::desc() {
    static KvRxClass cls(L"KvDbSortentsTable", KvDbObject::desc(), 0, 0, 0, nullptr, L"SORTENTSTABLE", L"");
    return &cls;
}
KvRxClass* KvDbSortentsTable::isA() const { return desc(); }

Drxl::ErrorStatus KvDbSortentsTable::setBlockId(KvDbObjectId block) {
    if (!isWriteEnabled() && !isNewObject()) return Drxl::eWasNotOpenForWrite;
    m_block = block;
    // The stored ids belong to the former block and mean nothing for the new one.
    m_order.clear();
    return Drxl::eOk;
}

Drxl::ErrorStatus KvDbSortentsTable::getFullDrawOrder(KvArray<KvDbObjectId>& ids) const {
    ids.clear();
    KvDbObjectPointer<KvDbBlockTableRecord> block(m_block, KvDb::kForRead);
    KvDbBlockTableRecord* btr = block.object();
    if (!btr && block.openStatus() == Drxl::eWasOpenForWrite) {
        // A block its caller holds open for write is read as it is.
        btr = m_block.database() ? dynamic_cast<KvDbBlockTableRecord*>(m_block.database()->objectOf(m_block.handle()))
                                 : nullptr;
    }
    // An open that succeeded without yielding a block record must not answer eOk, or the empty
    // list would pass for an empty block.
    if (!btr) return block.openStatus() == Drxl::eOk ? Drxl::eNotApplicable : block.openStatus();
    const auto& entities = btr->entityIds();
    auto inBlock = [&](KvDbObjectId id) { return std::find(entities.begin(), entities.end(), id) != entities.end(); };
    // Stored ids come first, less those no longer in the block; entities the order does not know
    // follow on top. A stored C, A with block entities A, B, C, D gives C, A, B, D.
    for (KvDbObjectId id : m_order)
        if (inBlock(id)) ids.push_back(id);
    for (KvDbObjectId id : entities)
        if (std::find(m_order.begin(), m_order.end(), id) == m_order.end()) ids.push_back(id);
    return Drxl::eOk;
}

Drxl::ErrorStatus KvDbSortentsTable::reorder(const KvArray<KvDbObjectId>& ids, bool toBottom) {
    if (!isWriteEnabled()) return Drxl::eWasNotOpenForWrite;
    KvArray<KvDbObjectId> order;
    Drxl::ErrorStatus es = getFullDrawOrder(order);
    if (es != Drxl::eOk) return es;
    // Each id is checked before anything changes, so one that is not in the block leaves the order
    // as it was.
    for (KvDbObjectId id : ids)
        if (std::find(order.begin(), order.end(), id) == order.end()) return Drxl::eInvalidInput;
    std::erase_if(order, [&](KvDbObjectId id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); });
    KvArray<KvDbObjectId> moved;
    // A repeated id counts once, at its first place. Moving C, A, C in the order A, B, C, D gives
    // C, A, B, D at the bottom or B, D, C, A at the top.
    for (KvDbObjectId id : ids)
        if (std::find(moved.begin(), moved.end(), id) == moved.end()) moved.push_back(id);
    order.insert(toBottom ? order.begin() : order.end(), moved.begin(), moved.end());
    m_order = std::move(order);
    assertWriteEnabled();
    return Drxl::eOk;
}

Drxl::ErrorStatus KvDbSortentsTable::moveToBottom(const KvArray<KvDbObjectId>& ids) { return reorder(ids, true); }
Drxl::ErrorStatus KvDbSortentsTable::moveToTop(const KvArray<KvDbObjectId>& ids) { return reorder(ids, false); }
