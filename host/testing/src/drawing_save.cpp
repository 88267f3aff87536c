// Saving a drawing: the editor reactors hear it begin; no file is written.

#include <algorithm>
#include <vector>

#include "draxel/editor.h"
#include "draxel_testing/drawing_save.h"
#include "draxel_testing/host_testing.h"
#include "host_state.h"

using namespace draxel_host;

namespace draxel_testing {

bool saveDocument(KvApDocument* doc) {
    State& s = state();
    const bool open = doc && std::any_of(s.documents.begin(), s.documents.end(), [&](auto& d) { return d.get() == doc; });
    if (!open) return false;
    record(L"save " + doc->fileName());
    for (KvEditorReactor* r : s.editorReactors.snapshot())
        r->beginSave(doc->database(), doc->fileName().c_str());
    return true;
}

}  // namespace draxel_testing
