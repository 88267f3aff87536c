#pragma once
// The sort-entities table: the draw order of one block's entities, kept in the block's
// extension dictionary under "DRXL_SORTENTS".

#include "draxel/db.h"

class DRAXEL_API KvDbSortentsTable : public KvDbObject {
public:
    static KvRxClass* desc();
    KvRxClass* isA() const override;

    KvDbObjectId blockId() const { return m_block; }
    Drxl::ErrorStatus setBlockId(KvDbObjectId block);

    // Moves the entities, in the list's order, below every other entity of the block (they
    // are drawn first). Every id must be an entity of the block; otherwise nothing moves.
    Drxl::ErrorStatus moveToBottom(const KvArray<KvDbObjectId>& ids);
    Drxl::ErrorStatus moveToTop(const KvArray<KvDbObjectId>& ids);
    // The block's entities from the bottom of the draw order to the top; entities the table
    // has not ordered follow in the block's own order.
    Drxl::ErrorStatus getFullDrawOrder(KvArray<KvDbObjectId>& ids) const;

private:
    Drxl::ErrorStatus reorder(const KvArray<KvDbObjectId>& ids, bool toBottom);
    KvDbObjectId m_block;
    KvArray<KvDbObjectId> m_order;
};
