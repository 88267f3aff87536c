#pragma once
// Scopes the command bodies run in: a document lock when a body runs outside a command, and
// a database transaction that is taken back unless the body says it is complete.

class KvApDocument;
class KvDbTransaction;

// Locks the current document for write when the body runs from the host's application
// context (the map dialog, another module); inside a command the host holds the lock.
class KvGeoDocLockScope {
public:
    KvGeoDocLockScope();
    ~KvGeoDocLockScope();
    KvGeoDocLockScope(const KvGeoDocLockScope&) = delete;
    KvGeoDocLockScope& operator=(const KvGeoDocLockScope&) = delete;
    bool locked() const { return m_locked; }

private:
    bool m_locked = false;
    KvApDocument* m_document = nullptr;
};

// A transaction on the current document, committed on the way out when setCommit was
// called, aborted otherwise. Without a current document there is none.
class KvGeoTransactionScope {
public:
    KvGeoTransactionScope();
    ~KvGeoTransactionScope();
    KvGeoTransactionScope(const KvGeoTransactionScope&) = delete;
    KvGeoTransactionScope& operator=(const KvGeoTransactionScope&) = delete;
    void setCommit(bool commit = true) { m_commit = commit; }
    KvDbTransaction* transaction() const { return m_transaction; }

private:
    bool m_commit = false;
    KvApDocument* m_document = nullptr;
    KvDbTransaction* m_transaction = nullptr;
};
