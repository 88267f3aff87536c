// Documents, the document manager with its reactors, and document locks.

#include <algorithm>

#include "documents_internal.h"
#include "runtime_state.h"

using namespace draxel_host;

DocumentsState& draxel_host::openDocuments() {
    static DocumentsState s;
    return s;
}

bool draxel_host::isOpenDocument(const KvApDocument* doc) {
    const auto& open = openDocuments().documents;
    return doc && std::any_of(open.begin(), open.end(), [&](auto& d) { return d.get() == doc; });
}

namespace {
void (*g_documentClosing)(KvApDocument*) = nullptr;
}  // namespace

void draxel_host::setDocumentClosing(void (*closing)(KvApDocument*)) { g_documentClosing = closing; }

KvApDocument::KvApDocument(const KvString& name)
    : m_name(name), m_db(std::make_unique<KvDbDatabase>()), m_impl(std::make_unique<Impl>(m_db.get())) {}
KvApDocument::~KvApDocument() = default;

KvApTransactionManager* KvApDocument::transactionManager() const { return &m_impl->transactions; }

KvRxClass* KvApDocManagerReactor::desc() {
    static KvRxClass cls(L"KvApDocManagerReactor", KvRxObject::desc(), 0, 0, 0, nullptr, L"", L"");
    return &cls;
}

void KvApDocManagerReactor::veto() { openDocuments().vetoed = true; }

namespace {
struct DocManagerObject : KvApDocManager {};
DocManagerObject& docManager() {
    static DocManagerObject m;
    return m;
}
}  // namespace

KvApDocManager* kvDocManagerPtr() { return &docManager(); }
KvApDocument* kvCurDoc() { return openDocuments().current; }

KvApDocument* KvApDocManager::curDocument() const { return openDocuments().current; }

KvApDocument* KvApDocManager::document(const KvDbDatabase* db) const {
    for (auto& d : openDocuments().documents)
        if (d->database() == db) return d.get();
    return nullptr;
}

KvArray<KvApDocument*> KvApDocManager::documents() const {
    KvArray<KvApDocument*> out;
    for (auto& d : openDocuments().documents) out.push_back(d.get());
    return out;
}

size_t KvApDocManager::documentCount() const { return openDocuments().documents.size(); }

bool KvApDocManager::isApplicationContext() const { return openDocuments().commandDepth == 0; }

Drxl::ErrorStatus KvApDocManager::lockDocument(KvApDocument* doc, KvAp::DocLockMode mode, const wchar_t* globalCmd,
                                               const wchar_t* localCmd, bool) {
    if (!doc) return Drxl::eNoDocument;
    DocumentsState& s = openDocuments();
    KvAp::DocLockMode previous = doc->lockMode();
    const wchar_t* cmd = globalCmd ? globalCmd : L"";
    for (auto* r : openDocuments().reactors.snapshot()) r->documentLockModeWillChange(doc, previous, mode, mode, cmd);
    doc->setLockModeInternal(mode);
    s.vetoed = false;
    for (auto* r : openDocuments().reactors.snapshot()) r->documentLockModeChanged(doc, previous, mode, mode, cmd);
    if (s.vetoed) {
        s.vetoed = false;
        doc->setLockModeInternal(previous);
        for (auto* r : openDocuments().reactors.snapshot()) r->documentLockModeChangeVetoed(doc, cmd);
        return Drxl::eLockViolation;
    }
    record(L"lockDocument " + KvString(cmd));
    return Drxl::eOk;
}

Drxl::ErrorStatus KvApDocManager::unlockDocument(KvApDocument* doc) {
    if (!doc) return Drxl::eNoDocument;
    KvAp::DocLockMode previous = doc->lockMode();
    doc->setLockModeInternal(KvAp::kNotLocked);
    for (auto* r : openDocuments().reactors.snapshot())
        r->documentLockModeChanged(doc, previous, KvAp::kNotLocked, KvAp::kNotLocked, L"");
    openDocuments().vetoed = false;
    return Drxl::eOk;
}

Drxl::ErrorStatus KvApDocManager::activateDocument(KvApDocument* doc) {
    DocumentsState& s = openDocuments();
    if (!doc || document(doc->database()) != doc) return Drxl::eNoDocument;
    if (s.current == doc) return Drxl::eOk;
    if (s.current)
        for (auto* r : openDocuments().reactors.snapshot()) r->documentToBeDeactivated(s.current);
    for (auto* r : openDocuments().reactors.snapshot()) r->documentToBeActivated(doc);
    s.current = doc;
    for (auto* r : openDocuments().reactors.snapshot()) r->documentBecameCurrent(doc);
    for (auto* r : openDocuments().reactors.snapshot()) r->documentActivated(doc);
    return Drxl::eOk;
}

void KvApDocManager::addReactor(KvApDocManagerReactor* reactor) {
    if (openDocuments().reactors.add(reactor)) record(L"addReactor DocManager");
}

void KvApDocManager::removeReactor(KvApDocManagerReactor* reactor) {
    if (openDocuments().reactors.remove(reactor)) record(L"removeReactor DocManager");
}

KvArray<KvApDocManagerReactor*> KvApDocManager::reactors() const { return openDocuments().reactors.snapshot(); }

KvAxDocLock::KvAxDocLock(KvDbDatabase* db, DocLockType) {
    m_doc = kvDocManagerPtr()->document(db);
    if (!m_doc) return;
    // Inside a command the document is already locked for it.
    if (!kvDocManagerPtr()->isApplicationContext()) {
        m_status = Drxl::eOk;
        m_doc = nullptr;
        return;
    }
    m_status = kvDocManagerPtr()->lockDocument(m_doc, KvAp::kWrite);
    if (m_status != Drxl::eOk) m_doc = nullptr;
}

KvAxDocLock::~KvAxDocLock() {
    if (m_doc) kvDocManagerPtr()->unlockDocument(m_doc);
}

void draxel_host::closeDocument(KvApDocument* doc) {
    DocumentsState& s = openDocuments();
    auto it = std::find_if(s.documents.begin(), s.documents.end(), [&](auto& d) { return d.get() == doc; });
    if (it == s.documents.end()) return;
    for (auto* r : openDocuments().reactors.snapshot()) r->documentToBeDestroyed(doc);
    if (g_documentClosing) g_documentClosing(doc);
    KvString name = doc->fileName();
    std::unique_ptr<KvApDocument> owned = std::move(*it);
    s.documents.erase(it);
    if (s.current == doc) {
        s.current = nullptr;
        if (!s.documents.empty()) kvDocManagerPtr()->activateDocument(s.documents.back().get());
    }
    owned.reset();
    for (auto* r : openDocuments().reactors.snapshot()) r->documentDestroyed(name.c_str());
}
