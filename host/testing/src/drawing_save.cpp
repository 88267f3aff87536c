// Saving a drawing: the editor reactors hear it begin; no file is written.

#include <algorithm>
#include <vector>

#include "draxel/editor.h"
#include "draxel_testing/drawing_save.h"
#include "draxel_testing/host_testing.h"
#include "documents_internal.h"
#include "runtime_state.h"

using namespace draxel_host;

namespace draxel_testing {

bool saveDocument(KvApDocument* doc) {
    if (!isOpenDocument(doc)) return false;
    record(L"save " + doc->fileName());
    for (KvEditorReactor* r : editorReactors().snapshot())
        r->beginSave(doc->database(), doc->fileName().c_str());
    return true;
}

}  // namespace draxel_testing
