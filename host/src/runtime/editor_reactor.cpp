// The editor reactors' classes and the editor that holds them. The list sits here, at the
// floor, because the database (system variables) and the graphics (views, layouts) tell
// them as well as the editor does.

#include "draxel/editor_reactor.h"

#include "runtime_state.h"

using namespace draxel_host;

DRAXEL_DEFINE_DESC(KvEditorReactor, KvRxObject)
DRAXEL_DEFINE_DESC(KvEditorReactor2, KvEditorReactor)
DRAXEL_DEFINE_DESC(KvEditorReactor3, KvEditorReactor2)

ReactorList<KvEditorReactor*>& draxel_host::editorReactors() {
    static ReactorList<KvEditorReactor*> reactors;
    return reactors;
}

namespace {
struct EditorObject : KvEditor {};
}  // namespace

KvEditor* KvEditor::get() { return ownedRegistryEntry<EditorObject>(L"KvEditor"); }

void KvEditor::addReactor(KvEditorReactor* reactor) {
    if (editorReactors().add(reactor)) record(L"addReactor KvEditor");
}

void KvEditor::removeReactor(KvEditorReactor* reactor) {
    if (editorReactors().remove(reactor)) record(L"removeReactor KvEditor");
}

KvArray<KvEditorReactor*> KvEditor::reactors() const { return editorReactors().snapshot(); }
