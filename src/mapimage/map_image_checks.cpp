/*
 * Answers whether a map image may be captured or updated now, and picks the map images out of the
 * pick-first selection. For a capture, one function works out a numeric code and
 * canCaptureMapImage turns it into a printed reason. The update check stands apart: it looks at
 * the coordinate system and online access, but needs neither a live map nor a top view.
 */
#include "mapimage/map_image_checks.h"

#include "draxel/editor.h"
#include "draxel/geo_map.h"
#include "draxel/rx.h"
#include "draxel/selection.h"
#include "draxel/symbol_tables.h"
#include "livemap/access_gate.h"
#include "livemap/map_manager_reactor.h"
#include "util/host/cs_helpers.h"
#include "util/module/module_strings.h"
#include "util/module/service_name.h"
#include "util/host/viewport_helpers.h"

namespace {

constexpr unsigned kCaptureSignedOut = 2657;
constexpr unsigned kCaptureNoLiveMap = 2465;
constexpr unsigned kCaptureNotTopView = 2466;
constexpr unsigned kUpdateSignedOut = 2467;
constexpr unsigned kUpdateNoLiveMap = 2468;

// With skipLocked the object must open, and a layer of it that opens must not be locked (a
// layer that cannot be opened locks nothing).
bool selectable(const KvDbObjectId& id, bool skipLocked) {
    // The class is read through the id, so without skipLocked the object is never opened.
    KvRxClass* cls = id.objectClass();
    if (!cls || !cls->isDerivedFrom(KvDbGeoMap::desc())) return false;
    if (!skipLocked) return true;
    KvDbObjectPointer<KvDbEntity> map(id, KvDb::kForRead);
    if (!map) return false;
    KvDbObjectPointer<KvDbLayerTableRecord> layer(map->layerId(), KvDb::kForRead);
    return !(layer && layer->isLocked());
}

}  // namespace

extern "C" MAPPIX_EXPORT int canDoSnapShotCmd() {
    // The first test that fails decides the code: signed out in a tilted view gives 1, not 3.
    if (!hasGeoCoordinateSystem()) return 2;
    if (!kvrxServiceIsRegistered(mappix::kServiceName)) return 2;
    KvGeoMapManagerReactor* reactor = KvGeoMapManagerReactor::get();
    KvGeoMapManager* manager = reactor ? reactor->managerFor(currentViewport()) : nullptr;
    if (!manager) return 2;
    if (reactor->isSuspended()) return 1;
    if (!canUseOnlineMaps(false, nullptr, false)) return 1;
    KvViewport* viewport = findViewport(manager->viewportId());
    // Codirectional is stricter than parallel: a view from below, (0, 0, -1), gives 3, as does a
    // viewport that is not found.
    return viewport && viewport->viewDirection().isCodirectionalTo(KvGeVector3d::kZAxis) ? 0 : 3;
}

bool canCaptureMapImage() {
    switch (canDoSnapShotCmd()) {
        case 1: printResourceString(kCaptureSignedOut); return false;
        case 2: printResourceString(kCaptureNoLiveMap); return false;
        case 3: printResourceString(kCaptureNotTopView); return false;
        default: return true;
    }
}

bool canUpdateMapImage(bool printMessages) {
    if (!hasGeoCoordinateSystem() || !isCurrentCoordinateSystemSupported()) {
        if (printMessages) printResourceString(kUpdateNoLiveMap);
        return false;
    }
    if (!canUseOnlineMaps(false, nullptr, false)) {
        if (printMessages) printResourceString(kUpdateSignedOut);
        return false;
    }
    return true;
}

bool collectPickfirstGeoMaps(KvArray<KvDbObjectId>& ids, bool skipLocked) {
    if (!kvedSSPickfirstIsActive()) return false;
    KvArray<KvDbObjectId> selected;
    if (kvedGetPickfirstSelectionSet(selected) != RTNORM || selected.empty()) return false;
    for (const KvDbObjectId& id : selected)
        if (!id.isNull() && selectable(id, skipLocked)) ids.push_back(id);
    // The answer is taken from the whole array, so callers pass it empty, as execute does.
    return !ids.empty();
}
