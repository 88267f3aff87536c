/*
 * Ties a document lock and a transaction to C++ scopes, so that an early return in a command body
 * still ends them. Both remember the document they began on and look it up among the open ones
 * before touching it again.
 */
#include "commands/command_scopes.h"

#include <algorithm>

#include "draxel/documents.h"
#include "draxel/transactions.h"

namespace {

// A scope ends on the document it began on; a document closed meanwhile took its lock and
// its transactions with it.
bool isOpenDocument(KvApDocument* document) {
    // Compares pointer values only; the document may already be deleted and must not be
    // dereferenced here.
    KvArray<KvApDocument*> docs = kvDocManagerPtr()->documents();
    return std::find(docs.begin(), docs.end(), document) != docs.end();
}

}  // namespace

KvGeoDocLockScope::KvGeoDocLockScope() {
    KvApDocManager* manager = kvDocManagerPtr();
    // m_locked stays false inside a command, so the destructor never releases the host's own lock.
    if (!manager->isApplicationContext()) return;
    m_document = manager->curDocument();
    m_locked = manager->lockDocument(m_document, KvAp::kWrite, nullptr, nullptr, true) == Drxl::eOk;
}

KvGeoDocLockScope::~KvGeoDocLockScope() {
    if (m_locked && isOpenDocument(m_document)) kvDocManagerPtr()->unlockDocument(m_document);
}

KvGeoTransactionScope::KvGeoTransactionScope() {
    m_document = kvDocManagerPtr()->curDocument();
    if (m_document) m_transaction = m_document->transactionManager()->startTransaction();
}

KvGeoTransactionScope::~KvGeoTransactionScope() {
    if (!m_transaction || !isOpenDocument(m_document)) return;
    KvApTransactionManager* manager = m_document->transactionManager();
    if (m_commit)
        manager->endTransaction();
    else
        manager->abortTransaction();
}
