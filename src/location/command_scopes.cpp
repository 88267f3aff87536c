#include "location/command_scopes.h"

#include <algorithm>

#include "draxel/documents.h"
#include "draxel/transactions.h"

KvGeoDocLockScope::KvGeoDocLockScope() {
    KvApDocManager* manager = kvDocManagerPtr();
    // Inside a command m_locked stays false, so the destructor unlocks nothing.
    if (!manager->isApplicationContext()) return;
    m_document = manager->curDocument();
    m_locked = manager->lockDocument(m_document, KvAp::kWrite, nullptr, nullptr, true) == Drxl::eOk;
}

KvGeoDocLockScope::~KvGeoDocLockScope() {
    if (!m_locked) return;
    // Unlock the document that was locked, not whichever is current now, and only while it
    // still exists.
    KvApDocManager* manager = kvDocManagerPtr();
    KvArray<KvApDocument*> docs = manager->documents();
    if (std::find(docs.begin(), docs.end(), m_document) != docs.end()) manager->unlockDocument(m_document);
}

KvGeoTransactionScope::KvGeoTransactionScope() {
    m_document = kvDocManagerPtr()->curDocument();
    if (m_document) m_transaction = m_document->transactionManager()->startTransaction();
}

KvGeoTransactionScope::~KvGeoTransactionScope() {
    if (!m_transaction) return;
    // The document the transaction was started on, even if another became current meanwhile;
    // a closed document took its transactions with it.
    KvArray<KvApDocument*> docs = kvDocManagerPtr()->documents();
    if (std::find(docs.begin(), docs.end(), m_document) == docs.end()) return;
    KvApTransactionManager* manager = m_document->transactionManager();
    if (m_commit)
        manager->endTransaction();
    else
        manager->abortTransaction();
}
