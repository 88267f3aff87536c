#include "reactors/doc_manager_reactor.h"

#include <cwchar>

#include "document/doc_info.h"
#include "draxel/geo_map.h"
#include "draxel/layout.h"
#include "draxel/rx.h"
#include "draxel/sysvars.h"
#include "draxel/viewport.h"
#include "livemap/access_gate.h"
#include "livemap/map_manager_reactor.h"
#include "tiles/providers/map_provider_registry.h"
#include "util/host/task_dialogs.h"
#include "util/host/viewport_helpers.h"

namespace {

constexpr int16_t kNoWarningExpertLevel = 5;

int16_t expertLevel() {
    KvResBuf value;
    return kvedGetVar(L"EXPERT", &value) == RTNORM ? value.rint : 0;
}

// A live map shows where a plot would print: in the active viewport in model space, in one of
// the current layout's viewports in paper space. Never without the live-map reactor.
bool isLiveMapPlotted() {
    KvGeoMapManagerReactor* reactor = KvGeoMapManagerReactor::get();
    if (!reactor) return false;
    if (isModelSpace()) return reactor->managerForId(kvedActiveViewportId()) != nullptr;
    KvDbObjectId layoutId;
    currentLayoutId(layoutId);
    KvDbObjectPointer<KvDbLayout> layout(layoutId, KvDb::kForRead);
    if (!layout) return false;
    for (const KvDbObjectId& id : layout->getViewportArray())
        if (reactor->managerForId(id)) return true;
    return false;
}

}  // namespace

KvGeoDocManagerReactor& KvGeoDocManagerReactor::instance() {
    static KvGeoDocManagerReactor reactor;
    return reactor;
}

// The first drawing that holds map images brings up the consent notice and the sign-in; what
// the gate answers is asked again by each later online-map action.
void KvGeoDocManagerReactor::documentCreated(KvApDocument* document) {
    if (!document || kvedIsInBackgroundMode() || !KvGeoMapUtil::hasGeomapImage() || KvGeoMapUtil::hasRunCanUseMaps())
        return;
    canUseOnlineMaps(true, nullptr, false);
}

void KvGeoDocManagerReactor::documentToBeDestroyed(KvApDocument* document) {
    if (!document) return;
    KvGeoDocInfo::remove(document);
    // Providers are keyed by the database's address, which a later drawing may be given: they
    // go with their drawing, whether or not it ever showed a live map (captures and updates
    // make them too). While a live map still draws from them, its workers may be building tile
    // addresses with them; the live map drops them itself once its maps are gone.
    KvDbDatabase* database = document->database();
    KvGeoMapManagerReactor* liveMaps = KvGeoMapManagerReactor::get();
    if (liveMaps && liveMaps->hasManagerIn(database)) return;
    if (KvGeoMapProviderRegistry* registry = KvGeoMapProviderRegistry::get()) registry->removeProviders(database);
}

void KvGeoDocManagerReactor::documentLockModeChangeVetoed(KvApDocument*, const wchar_t*) {}

void KvGeoDocManagerReactor::documentLockModeChanged(KvApDocument* document, KvAp::DocLockMode, KvAp::DocLockMode,
                                                     KvAp::DocLockMode, const wchar_t* globalCmdName) {
    if (!document || !globalCmdName || std::wcscmp(globalCmdName, L"PLOT") != 0) return;
    if (expertLevel() >= kNoWarningExpertLevel || !isLiveMapPlotted()) return;
    // A warning that cannot be loaded answers 2: the plot stops.
    if (showTaskDialog(L"Mappix.PlotLiveMapWarning", nullptr, kdsw_drxlMainWnd()) != KvTaskDialogButton::kOk) veto();
}

void KvGeoDocManagerReactor::documentActivated(KvApDocument* document) {
    if (!document) return;
    if (KvGeoDocInfo* state = KvGeoDocInfo::get(document)) state->geoLocateMode.apply();
}
