#pragma once
// Host internals of documents: the open documents and the current one, the document
// manager's reactors, and what a document holds for the areas above.

#include <memory>
#include <vector>

#include "draxel/documents.h"
#include "draxel/transactions.h"
#include "reactor_list.h"

namespace draxel_host {

struct DocumentsState {
    std::vector<std::unique_ptr<KvApDocument>> documents;  // oldest first
    KvApDocument* current = nullptr;
    ReactorList<KvApDocManagerReactor*> reactors;
    bool vetoed = false;
    // Commands running (the editor counts them): none is the application context.
    int commandDepth = 0;
};

DocumentsState& openDocuments();
bool isOpenDocument(const KvApDocument* doc);

// Closes a document as the user does.
void closeDocument(KvApDocument* doc);
// Called for a document that closes, after its reactors heard it is to be destroyed and before
// it goes (the graphics area lets go of its viewports there).
void setDocumentClosing(void (*closing)(KvApDocument* doc));

}  // namespace draxel_host

struct KvApDocument::Impl {
    explicit Impl(KvDbDatabase* db) : transactions(db) {}
    KvApTransactionManager transactions;
    // Made by the editor when first asked for (inputPointManager).
    std::unique_ptr<KvEdInputPointManager, void (*)(KvEdInputPointManager*)> inputPoints{nullptr, nullptr};
};
