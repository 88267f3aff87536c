#pragma once
// Database transactions of a document: a stack of nested transactions on the document's
// database, each ended (committed) or aborted.
//
// What an abort takes back: every object added to the database inside the transaction is
// erased again (a geographic data object added there stops being the drawing's), and every
// object erased inside it is un-erased (a geographic data object erased there becomes the
// drawing's again). Changes to the fields of objects that existed before the transaction,
// and drawing-wide values (time zone, latitude, ...), are kept. Ending a nested transaction
// hands what it did to the one around it, so aborting the outer one takes that back too.

#include <memory>

#include "draxel/db.h"
#include "draxel/kv_core.h"

class KvApTransactionManager;

class DRAXEL_API KvDbTransaction {
public:
    KvApTransactionManager* transactionManager() const { return m_manager; }
    // Ids added and erased inside this transaction so far, in order.
    const KvArray<KvDbObjectId>& addedObjects() const { return m_added; }
    const KvArray<KvDbObjectId>& erasedObjects() const { return m_erased; }

private:
    friend class KvApTransactionManager;
    explicit KvDbTransaction(KvApTransactionManager* manager) : m_manager(manager) {}
    KvApTransactionManager* m_manager;
    KvArray<KvDbObjectId> m_added;
    KvArray<KvDbObjectId> m_erased;
};

// One per document (KvApDocument::transactionManager).
class DRAXEL_API KvApTransactionManager {
public:
    explicit KvApTransactionManager(KvDbDatabase* db);
    ~KvApTransactionManager();
    KvApTransactionManager(const KvApTransactionManager&) = delete;
    KvApTransactionManager& operator=(const KvApTransactionManager&) = delete;

    // Starts a transaction nested in the current one (if any) and answers it.
    KvDbTransaction* startTransaction();
    // Commits the innermost transaction. eNotApplicable when none is active.
    Drxl::ErrorStatus endTransaction();
    // Takes back what the innermost transaction did (see above). eNotApplicable when none is
    // active.
    Drxl::ErrorStatus abortTransaction();
    int numActiveTransactions() const;
    KvDbTransaction* topTransaction() const;
    KvDbDatabase* database() const { return m_db; }

private:
    class Watcher;
    void objectAppended(const KvDbObject* obj);
    void objectErased(const KvDbObject* obj, bool erased);
    void rollBack(KvDbTransaction& t);

    KvDbDatabase* m_db;
    std::unique_ptr<Watcher> m_watcher;
    KvArray<std::unique_ptr<KvDbTransaction>> m_stack;
    bool m_rollingBack = false;
};
