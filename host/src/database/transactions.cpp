// Database transactions: nested, committed or aborted; an abort takes back the objects added
// and erased inside the transaction.

#include "draxel/transactions.h"

#include <algorithm>

#include "draxel/documents.h"
#include "runtime_state.h"
#include "undo_internal.h"

using namespace draxel_host;

// Hears the database only while a transaction is active.
class KvApTransactionManager::Watcher : public KvDbDatabaseReactor {
public:
    explicit Watcher(KvApTransactionManager& manager) : m_manager(manager) {}
    void objectAppended(const KvDbDatabase*, const KvDbObject* obj) override { m_manager.objectAppended(obj); }
    void objectErased(const KvDbDatabase*, const KvDbObject* obj, bool erased) override {
        m_manager.objectErased(obj, erased);
    }

private:
    KvApTransactionManager& m_manager;
};

KvApTransactionManager::KvApTransactionManager(KvDbDatabase* db)
    : m_db(db), m_watcher(std::make_unique<Watcher>(*this)) {}

KvApTransactionManager::~KvApTransactionManager() {
    // The watcher is attached just while the stack is not empty, so it is removed under that same
    // condition.
    if (m_db && !m_stack.empty()) m_db->removeReactor(m_watcher.get());
}

// The first transaction attaches the watcher and nested ones share it. The stack owns the
// transaction, so the returned pointer is good only until that transaction ends or is aborted.
KvDbTransaction* KvApTransactionManager::startTransaction() {
    if (m_stack.empty() && m_db) m_db->addReactor(m_watcher.get());
    m_stack.push_back(std::unique_ptr<KvDbTransaction>(new KvDbTransaction(this)));
    record(L"startTransaction");
    return m_stack.back().get();
}

// Ending a nested transaction is provisional: its lists pass to the outer one. If the inner one
// added A and erased an older B, a later abort of the outer one erases A and brings B back. When
// the outermost ends, its lists are dropped and the changes stay.
Drxl::ErrorStatus KvApTransactionManager::endTransaction() {
    if (m_stack.empty()) return Drxl::eNotApplicable;
    std::unique_ptr<KvDbTransaction> t = std::move(m_stack.back());
    m_stack.pop_back();
    if (!m_stack.empty()) {
        KvDbTransaction& outer = *m_stack.back();
        // Appended after the outer one's own ids, so the list stays in order of addition and
        // rollBack can walk it backwards.
        outer.m_added.insert(outer.m_added.end(), t->m_added.begin(), t->m_added.end());
        for (const KvDbObjectId& id : t->m_erased) {
            // Added and erased again in the outer one: its abort erases it anyway.
            if (std::find(outer.m_added.begin(), outer.m_added.end(), id) == outer.m_added.end())
                outer.m_erased.push_back(id);
        }
    } else if (m_db) {
        m_db->removeReactor(m_watcher.get());
    }
    record(L"endTransaction");
    return Drxl::eOk;
}

Drxl::ErrorStatus KvApTransactionManager::abortTransaction() {
    if (m_stack.empty()) return Drxl::eNotApplicable;
    // Taken off the stack first but kept alive by t, since rollBack still needs its lists.
    std::unique_ptr<KvDbTransaction> t = std::move(m_stack.back());
    m_stack.pop_back();
    rollBack(*t);
    if (m_stack.empty() && m_db) m_db->removeReactor(m_watcher.get());
    record(L"abortTransaction");
    return Drxl::eOk;
}

int KvApTransactionManager::numActiveTransactions() const { return static_cast<int>(m_stack.size()); }

KvDbTransaction* KvApTransactionManager::topTransaction() const {
    return m_stack.empty() ? nullptr : m_stack.back().get();
}

void KvApTransactionManager::objectAppended(const KvDbObject* obj) {
    // The erasing and un-erasing that rollBack does itself comes back through the watcher and must
    // not be noted as new work.
    if (m_rollingBack || m_stack.empty() || !obj) return;
    KvDbTransaction& t = *m_stack.back();
    const KvDbObjectId id = obj->objectId();
    // Another reactor may have erased it before this one heard of the append: it is still the
    // transaction's own object, which an abort erases and never brings back.
    t.m_erased.erase(std::remove(t.m_erased.begin(), t.m_erased.end(), id), t.m_erased.end());
    t.m_added.push_back(id);
}

void KvApTransactionManager::objectErased(const KvDbObject* obj, bool erased) {
    if (m_rollingBack || m_stack.empty() || !obj) return;
    KvDbTransaction& t = *m_stack.back();
    const KvDbObjectId id = obj->objectId();
    // The transaction's own object needs no entry here: an abort erases it whatever happened to it
    // in between.
    if (std::find(t.m_added.begin(), t.m_added.end(), id) != t.m_added.end()) return;
    auto it = std::find(t.m_erased.begin(), t.m_erased.end(), id);
    // Erasing and un-erasing the same object cancel out, so the list holds what an abort has to
    // bring back, each id once.
    if (erased && it == t.m_erased.end()) t.m_erased.push_back(id);
    if (!erased && it != t.m_erased.end()) t.m_erased.erase(it);
}

namespace {
// While no test has been set, no object is treated as geo data.
bool (*g_isGeoData)(const KvDbObject*) = nullptr;
}  // namespace

void draxel_host::setGeoDataTest(bool (*isGeoData)(const KvDbObject*)) { g_isGeoData = isGeoData; }

void draxel_host::setObjectErased(KvDbDatabase* db, KvDbObjectId id, bool erasing) {
    KvDbObject* obj = db->objectOf(id.handle());
    // An object already in the wanted state is left alone, so an id met twice does no harm.
    if (!obj || obj->isErased() == erasing) return;
    // An object its holder has open for write is changed in place and left open; otherwise it is
    // opened and closed here.
    if (obj->isWriteEnabled()) {
        obj->erase(erasing);
    } else if (kvdbOpenObject(obj, id, KvDb::kForWrite, true) == Drxl::eOk) {
        obj->erase(erasing);
        obj->close();
    } else {
        record(L"object to erase or un-erase still open for read");
        return;
    }
    // The drawing's geo data id follows the object: erasing clears it only if it names this
    // object, and un-erasing sets it only if no other has taken the place.
    if (g_isGeoData && g_isGeoData(obj)) {
        if (erasing && db->geoDataObjectId() == id) db->setGeoDataObjectId(KvDbObjectId::kNull);
        if (!erasing && db->geoDataObjectId().isNull()) db->setGeoDataObjectId(id);
    }
}

// Erases what was added, then brings back what was erased, each newest first. The order counts for
// geo data: if G was erased and H added in its place, erasing H clears the drawing's id, so
// un-erasing G can set it again.
void KvApTransactionManager::rollBack(KvDbTransaction& t) {
    if (!m_db) return;
    m_rollingBack = true;
    // Keeps host changes caused by the rollback out of the undo step being recorded, until the end
    // of this scope.
    HostChangesUnrecorded unrecorded;
    for (auto it = t.m_added.rbegin(); it != t.m_added.rend(); ++it) setObjectErased(m_db, *it, true);
    for (auto it = t.m_erased.rbegin(); it != t.m_erased.rend(); ++it) setObjectErased(m_db, *it, false);
    m_rollingBack = false;
}
