// Lines drawn into the working drawing for tests.

#include "draxel/db_line.h"
#include "draxel/layout.h"
#include "draxel_testing/graphics.h"
#include "runtime_state.h"

namespace draxel_testing {

KvDbObjectId addLine(const KvGePoint3d& start, const KvGePoint3d& end, const KvCmEntityColor& color, bool paper) {
    KvDbDatabase* db = kvdbWorkingDatabase();
    if (!db) return KvDbObjectId();
    KvDbObjectId blockId = paper ? KvDbLayoutManager::get()->getActiveLayoutBTRId() : db->modelSpaceId();
    if (paper && blockId == db->modelSpaceId()) return KvDbObjectId();
    KvDbObjectPointer<KvDbBlockTableRecord> block(blockId, KvDb::kForWrite);
    if (!block) return KvDbObjectId();
    auto* line = new KvDbLine(start, end);
    line->setColor(color);
    KvDbObjectId id;
    if (block->appendKvDbEntity(id, line) != Drxl::eOk) {
        delete line;
        return KvDbObjectId();
    }
    line->close();
    return id;
}

}  // namespace draxel_testing
