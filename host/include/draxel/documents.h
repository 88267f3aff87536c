#pragma once
// Documents and the document manager: each document has a database; one is current.

#include <memory>

#include "draxel/db.h"
#include "draxel/kv_core.h"
#include "draxel/rx.h"

namespace KvAp {
enum DocLockMode : int {
    kNone = 0x0,
    kAutoWrite = 0x1,
    kNotLocked = 0x2,
    kWrite = 0x4,
    kProtectedAutoWrite = 0x14,
    kRead = 0x20,
    kXWrite = 0x40,
};
}

class KvApTransactionManager;
class KvEdInputPointManager;

class DRAXEL_API KvApDocument : public KvRxObject {
public:
    explicit KvApDocument(const KvString& name);
    ~KvApDocument() override;
    KvDbDatabase* database() const { return m_db.get(); }
    const KvString& fileName() const { return m_name; }
    KvAp::DocLockMode lockMode() const { return m_lockMode; }
    void setLockModeInternal(KvAp::DocLockMode m) { m_lockMode = m; }
    // The transactions of the document's database (draxel/transactions.h).
    KvApTransactionManager* transactionManager() const;
    // The monitors of the cursor's input point in this document (draxel/input_point.h).
    KvEdInputPointManager* inputPointManager() const;
    // The document's transaction manager and other per-document host state.
    struct Impl;
    Impl& impl() const { return *m_impl; }

private:
    KvString m_name;
    std::unique_ptr<KvDbDatabase> m_db;
    KvAp::DocLockMode m_lockMode = KvAp::kNotLocked;
    std::unique_ptr<Impl> m_impl;
};

class DRAXEL_API KvApDocManagerReactor : public KvRxObject {
public:
    static KvRxClass* desc();
    virtual void documentCreateStarted(KvApDocument*) {}
    virtual void documentCreated(KvApDocument*) {}
    virtual void documentToBeDestroyed(KvApDocument*) {}
    virtual void documentDestroyed(const wchar_t* fileName) {}
    virtual void documentLockModeWillChange(KvApDocument*, KvAp::DocLockMode myCurrentMode,
                                            KvAp::DocLockMode myNewMode, KvAp::DocLockMode currentMode,
                                            const wchar_t* globalCmdName) {}
    virtual void documentLockModeChangeVetoed(KvApDocument*, const wchar_t* globalCmdName) {}
    virtual void documentLockModeChanged(KvApDocument*, KvAp::DocLockMode myPreviousMode,
                                         KvAp::DocLockMode myCurrentMode, KvAp::DocLockMode currentMode,
                                         const wchar_t* globalCmdName) {}
    virtual void documentBecameCurrent(KvApDocument*) {}
    virtual void documentToBeActivated(KvApDocument*) {}
    virtual void documentToBeDeactivated(KvApDocument*) {}
    virtual void documentActivated(KvApDocument*) {}
    // Called from documentLockModeChanged to stop the change (the command does not run).
    void veto();
};

class DRAXEL_API KvApDocManager : public KvRxObject {
public:
    KvApDocument* curDocument() const;
    KvApDocument* mdiActiveDocument() const { return curDocument(); }
    KvApDocument* document(const KvDbDatabase* db) const;
    KvArray<KvApDocument*> documents() const;
    size_t documentCount() const;
    // True when no document command is running (the host runs the caller from its own context).
    bool isApplicationContext() const;
    Drxl::ErrorStatus lockDocument(KvApDocument* doc, KvAp::DocLockMode mode = KvAp::kWrite,
                                   const wchar_t* globalCmd = nullptr, const wchar_t* localCmd = nullptr,
                                   bool prompt = true);
    Drxl::ErrorStatus unlockDocument(KvApDocument* doc);
    Drxl::ErrorStatus activateDocument(KvApDocument* doc);
    void addReactor(KvApDocManagerReactor* reactor);
    void removeReactor(KvApDocManagerReactor* reactor);
    KvArray<KvApDocManagerReactor*> reactors() const;
};

DRAXEL_API KvApDocManager* kvDocManagerPtr();
DRAXEL_API KvApDocument* kvCurDoc();

// A document lock for the life of the object.
class DRAXEL_API KvAxDocLock {
public:
    enum DocLockType : int { kNormal = 0, kCurDocSwitch = 1 };
    explicit KvAxDocLock(KvDbDatabase* db, DocLockType type = kNormal);
    ~KvAxDocLock();
    Drxl::ErrorStatus lockStatus() const { return m_status; }

private:
    KvApDocument* m_doc = nullptr;
    Drxl::ErrorStatus m_status = Drxl::eNoDocument;
};
