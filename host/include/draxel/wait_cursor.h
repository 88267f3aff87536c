#pragma once
// The wait cursor the host shows while something slow runs on the main thread. Showings
// nest; the cursor is back to normal when the last one ends.

#include "draxel/kv_core.h"

DRAXEL_API void kvedBeginWaitCursor();
// An end without a showing is ignored.
DRAXEL_API void kvedEndWaitCursor();
DRAXEL_API bool kvedIsWaitCursorShown();

// Shows the wait cursor for the life of the object, or until end().
class KvEdWaitCursor {
public:
    KvEdWaitCursor() { kvedBeginWaitCursor(); }
    ~KvEdWaitCursor() { end(); }
    KvEdWaitCursor(const KvEdWaitCursor&) = delete;
    KvEdWaitCursor& operator=(const KvEdWaitCursor&) = delete;
    void end() {
        if (!m_shown) return;
        m_shown = false;
        kvedEndWaitCursor();
    }

private:
    bool m_shown = true;
};
