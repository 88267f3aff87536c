#pragma once
// The document-manager reactor: per-document state follows the host's documents (forgotten
// with the drawing's map providers when one goes, its "GEOLOCATEMODE" written back when one
// becomes active); the first drawing opened with map images asks the online-map access gate;
// a plot of a view that shows a live map is warned about first and may be stopped. Main
// thread only.

#include "draxel/documents.h"
#include "util/runtime/runtime_classes.h"

class KvGeoDocManagerReactor : public KvApDocManagerReactor {
public:
    static KvGeoDocManagerReactor& instance();
    KVGEO_RUNTIME_CLASS_CREATABLE(KvGeoDocManagerReactor, KvApDocManagerReactor)

    void documentCreated(KvApDocument* document) override;
    void documentToBeDestroyed(KvApDocument* document) override;
    void documentLockModeChangeVetoed(KvApDocument* document, const wchar_t* globalCmdName) override;
    // "PLOT" locking the document while a live map shows: the warning, and a veto unless the
    // user goes on (not with "EXPERT" 5 or more).
    void documentLockModeChanged(KvApDocument* document, KvAp::DocLockMode myPreviousMode,
                                 KvAp::DocLockMode myCurrentMode, KvAp::DocLockMode currentMode,
                                 const wchar_t* globalCmdName) override;
    void documentActivated(KvApDocument* document) override;
};
