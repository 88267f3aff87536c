// Documents made, opened and closed as the user does.

#include "draxel/documents.h"
#include "draxel_testing/host_testing.h"
#include "documents_internal.h"

using namespace draxel_host;

// Makes, opens and closes documents while telling the document reactors. A document is announced
// as started, put into the open list, which owns it, and given viewports. A new document is then
// reported created before it is activated; an opened one is activated first, then read, and
// reported created last, so reactors hear of it with its contents in place.
void draxelCreateDocumentViewports(KvApDocument* doc);

namespace draxel_testing {

namespace {
KvApDocument* addDocument(const KvString& name) {
    auto doc = std::make_unique<KvApDocument>(name);
    KvApDocument* raw = doc.get();
    // Sent before the document joins the open list, so a reactor that looks through the list does
    // not find it yet. The loop runs over a snapshot of the reactors, not the live list.
    for (auto* r : openDocuments().reactors.snapshot()) r->documentCreateStarted(raw);
    openDocuments().documents.push_back(std::move(doc));
    draxelCreateDocumentViewports(raw);
    return raw;
}
}  // namespace

KvApDocument* newDocument(const KvString& name) {
    KvApDocument* raw = addDocument(name);
    for (auto* r : openDocuments().reactors.snapshot()) r->documentCreated(raw);
    kvDocManagerPtr()->activateDocument(raw);
    return raw;
}

KvApDocument* openDrawing(const KvString& name, const std::function<void()>& read) {
    KvApDocument* raw = addDocument(name);
    kvDocManagerPtr()->activateDocument(raw);
    // The read step is optional; an empty function gives an opened drawing with no contents added.
    if (read) read();
    for (auto* r : openDocuments().reactors.snapshot()) r->documentCreated(raw);
    return raw;
}

void closeDocument(KvApDocument* doc) { draxel_host::closeDocument(doc); }

}  // namespace draxel_testing
