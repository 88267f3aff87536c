/*
 * Follows what runs in the current document and recaptures a map image on request. Command and
 * modeless-operation events push and pop names on a stack in the document's state, and a change of
 * "GEOLOCATEMODE" is stored in that same state; without a state these events are dropped. A
 * recapture checks access, geographic data and boundary, captures at one level, may repeat at
 * another, and turns the final status into a message and a result.
 */
#include "reactors/editor_reactor.h"

#include <cwchar>

#include "document/doc_info.h"
#include "draxel/documents.h"
#include "draxel/geo_data.h"
#include "draxel/sysvars.h"
#include "draxel/wait_cursor.h"
#include "livemap/access_gate.h"
#include "livemap/lod_computer.h"
#include "mapimage/map_image_capture.h"
#include "mapimage/map_image_checks.h"
#include "tiles/providers/map_provider_registry.h"
#include "util/host/cs_helpers.h"
#include "util/module/module_strings.h"
#include "util/host/viewport_helpers.h"

namespace {

constexpr unsigned kServerNotResponding = 2644;
constexpr unsigned kUnableToUpdate = 2646;
constexpr unsigned kUpdatedToOptimal = 2663;

// A closed outline of four corners: the first one repeated.
constexpr size_t kBoundaryVertices = 5;

// Looked up at each event and not kept, because another document may have become current. Callers
// test for null.
KvGeoDocInfo* currentState() { return KvGeoDocInfo::get(kvDocManagerPtr()->curDocument()); }

}  // namespace

KvGeoEditorReactor& KvGeoEditorReactor::instance() {
    static KvGeoEditorReactor reactor;
    return reactor;
}

// The leading :: reaches the free function; without it the method would call itself without end.
bool KvGeoEditorReactor::canUpdateMapImage(bool printMessages) { return ::canUpdateMapImage(printMessages); }

bool KvGeoEditorReactor::onMapImageUpdate(KvDbGeoMap* map, int lodOffset, KvGeoMapType type, int* optimise) {
    KvEdWaitCursor wait;
    if (!map || !canUpdateMapImage(true)) return false;
    KvDbDatabase* db = kvdbWorkingDatabase();
    KvDbObjectId geoId;
    if (!db || kvdbGetGeoDataObjId(db, geoId) != Drxl::eOk) return false;
    KvDbObjectPointer<KvDbGeoData> geo(geoId, KvDb::kForRead);
    if (!geo) return false;

    const unsigned level = map->LOD();
    KvArray<KvGePoint3d> corners;
    if (map->getVertices(corners) != Drxl::eOk || corners.size() != kBoundaryVertices) {
        printResourceString(kUnableToUpdate);
        return false;
    }
    // The outline A, B, C, D, A becomes A, B, C, D, since captureGeoMapImage refuses a region that
    // has not exactly four corners.
    corners.pop_back();

    // The flag starts as the caller's request and ends as what was done. A null pointer counts as
    // 0, and the fallback below can still raise it to 1.
    int flag = optimise ? *optimise : 0;
    KvGeoCaptureStatus status = kCaptureOk;
    if (flag == 0) {
        // Only kCaptureTooManyTiles leads to a second attempt; other failures keep their status
        // and go straight to the messages.
        status = captureGeoMapImage(map, db, corners, type, level, lodOffset);
        // Too many tiles at the object's own level: the level that suits the view instead.
        if (status == kCaptureTooManyTiles) {
            flag = 1;
            printResourceString(kUpdatedToOptimal);
        }
    }
    unsigned optimalLevel = 0;
    // Reached on request or after the fallback, whose old status is then replaced. The offset is 0
    // because the level is computed for the view and not moved from the object's own.
    if (flag != 0) {
        KvGeoMapProvider* provider = providerFor(db, map->mapType());
        optimalLevel = KvGeoResolutionLODComputer().computeLOD(geo.object(), currentViewport(), provider, corners);
        status = captureGeoMapImage(map, db, corners, type, optimalLevel, 0);
    }
    if (optimise) *optimise = flag;

    switch (status) {
        case kCaptureOk:
            // Stored only after a successful capture, so a failed one leaves the object's level
            // alone. On the other path the level stays too: an object at 15 with an offset of 1 is
            // captured at 16 and still says 15.
            if (flag != 0) map->imp()->setLOD(optimalLevel);
            return true;
        case kCaptureImagesMissing:
            // The cause is printed first, then the outcome that the other failures print alone.
            printResourceString(kServerNotResponding);
            printResourceString(kUnableToUpdate);
            return false;
        default:
            printResourceString(kUnableToUpdate);
            return false;
    }
}

bool KvGeoEditorReactor::isLivePreviewStarted() { return kvedIsLivePreviewStarted(); }

void KvGeoEditorReactor::pushCommand(const wchar_t* name) {
    // A null name is pushed as an empty string, so that the matching end pops this entry and not
    // the one beneath it.
    if (KvGeoDocInfo* state = currentState()) state->commandStack.push_back(name ? name : L"");
}

// The names are not compared: the module may have been loaded while a command ran, and an
// end then finds its start missing.
void KvGeoEditorReactor::popCommand() {
    KvGeoDocInfo* state = currentState();
    // An end without a recorded start is ignored, since pop_back on an empty stack is undefined.
    if (state && !state->commandStack.empty()) state->commandStack.pop_back();
}

void KvGeoEditorReactor::commandWillStart(const wchar_t* cmdName) { pushCommand(cmdName); }
void KvGeoEditorReactor::commandEnded(const wchar_t*) { popCommand(); }
void KvGeoEditorReactor::commandCancelled(const wchar_t*) { popCommand(); }
void KvGeoEditorReactor::commandFailed(const wchar_t*) { popCommand(); }
void KvGeoEditorReactor::modelessOperationWillStart(const wchar_t* contextStr) { pushCommand(contextStr); }
void KvGeoEditorReactor::modelessOperationEnded(const wchar_t*) { popCommand(); }

void KvGeoEditorReactor::sysVarChanged(const wchar_t* varName, bool success) {
    if (!success || !varName) return;
    // The host announces the single-document switch under its internal name only.
    if (std::wcscmp(varName, L"*SDI") == 0) {
        KvGeoDocInfo::onSdiChanged();
        return;
    }
    if (std::wcscmp(varName, L"GEOLOCATEMODE") != 0) return;
    KvApDocument* doc = kvDocManagerPtr()->curDocument();
    KvGeoDocInfo* state = KvGeoDocInfo::get(doc);
    if (!state) return;
    KvResBuf value;
    if (kvedGetVar(L"GEOLOCATEMODE", &value) != RTNORM) return;
    // Stored as this document's own value; written back only while it is still current.
    state->geoLocateMode.set(value.rint, doc);
}
