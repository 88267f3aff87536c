// The pick-first selection and the wait cursor.

#include "draxel/selection.h"
#include "draxel/sysvars.h"
#include "draxel/wait_cursor.h"
#include "command_line.h"
#include "editor_state_internal.h"
#include "runtime_state.h"

using namespace draxel_host;

namespace {

struct WaitCursor {
    int depth = 0;
    int showings = 0;
};

WaitCursor& waitCursor() {
    static WaitCursor w;
    return w;
}

bool pickfirstOn() {
    KvResBuf v;
    return kvedGetVar(L"PICKFIRST", &v) == RTNORM && v.rint != 0;
}

}  // namespace

bool kvedSSPickfirstIsActive() { return pickfirstOn() && !commandLine().pickfirst.empty(); }

int kvedGetPickfirstSelectionSet(KvArray<KvDbObjectId>& ids) {
    ids.clear();
    if (!kvedSSPickfirstIsActive()) return RTERROR;
    for (const KvDbObjectId& id : commandLine().pickfirst)
        if (id.isValid() && !id.isErased()) ids.push_back(id);
    return RTNORM;
}

void kvedBeginWaitCursor() {
    if (waitCursor().depth++ == 0) {
        ++waitCursor().showings;
        record(L"waitCursor on");
    }
}

void kvedEndWaitCursor() {
    if (waitCursor().depth == 0) return;
    if (--waitCursor().depth == 0) record(L"waitCursor off");
}

bool kvedIsWaitCursorShown() { return waitCursor().depth > 0; }

void draxelResetWaitCursor() { waitCursor() = WaitCursor(); }

namespace draxel_host {

void setPickfirst(const std::vector<KvDbObjectId>& ids) { commandLine().pickfirst = ids; }
std::vector<KvDbObjectId> pickfirst() { return commandLine().pickfirst; }
int waitCursorShowings() { return waitCursor().showings; }
bool waitCursorShown() { return kvedIsWaitCursorShown(); }

}  // namespace draxel_host
