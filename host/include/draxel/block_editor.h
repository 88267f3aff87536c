#pragma once
// The block editor of the sibling module "KvOstrel.pgx": its reactors hear the editor open
// in the current document, be set aside and taken up again, and close. Main thread only.

#include "draxel/kv_core.h"

class KvAeEditReactor {
public:
    virtual void blockEditorEntered() {}
    virtual void blockEditorPaused() {}
    virtual void blockEditorResumed() {}
    virtual void blockEditorExited() {}
    // Asked before the block editor closes; one reactor answering false keeps it open.
    virtual bool blockEditorMayExit() { return true; }

protected:
    ~KvAeEditReactor() = default;
};

// Attach and detach a reactor; false while "KvOstrel.pgx" is not loaded (its unload drops
// every reactor).
DRAXEL_API bool addAeAeEditReactor(KvAeEditReactor* reactor);
DRAXEL_API bool removeAeAeEditReactor(KvAeEditReactor* reactor);
