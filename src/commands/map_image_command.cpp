#include "commands/map_image_command.h"

#include "document/doc_info.h"
#include "draxel/editor.h"
#include "draxel/geo_data.h"
#include "draxel/geo_map.h"
#include "draxel/prompt_objects.h"
#include "draxel/ucs.h"
#include "draxel/wait_cursor.h"
#include "livemap/lod_computer.h"
#include "livemap/map_manager_reactor.h"
#include "livemap/tile_system.h"
#include "commands/command_scopes.h"
#include "mapimage/map_image_capture.h"
#include "mapimage/map_image_checks.h"
#include "tiles/providers/map_provider_registry.h"
#include "util/host/draw_order.h"
#include "util/module/module_strings.h"
#include "util/host/ucs_guard.h"
#include "util/host/viewport_helpers.h"

namespace {

constexpr unsigned kFirstCornerPrompt = 2455;
constexpr unsigned kOppositeCornerPrompt = 2456;
constexpr unsigned kServerNotResponding = 2644;
constexpr unsigned kCannotCapture = 2645;
constexpr unsigned kOutsideSystemExtents = 2658;

const wchar_t kViewportKeyword[] = L"Viewport";

// The command's last word ends its line, so that whatever is printed next starts on its own.
void printEndingLine(unsigned id) {
    printResourceString(id);
    kvutPrintf(L"\n");
}

// The region to capture, on the drawing's ground plane, and the level of detail that suits
// it; false when the user chose none or a check refused.
bool chooseRegion(KvViewport* viewport, const KvDbGeoData* geoData, const KvGeoMapProvider* provider,
                  KvArray<KvGePoint3d>& region, unsigned& level) {
    KvEdPromptPoint first(loadResourceString(kFirstCornerPrompt));
    first.setKeywords(kViewportKeyword);
    first.setDefaultKeyword(kViewportKeyword);
    const KvEdPromptResult picked = first.getPoint();
    KvGeoResolutionLODComputer lod;
    KvArray<KvGePoint3d> viewCorners;

    if (picked.status() == RTKWORD) {
        if (picked.stringResult() != kViewportKeyword || !canCaptureMapImage()) return false;
        viewRegionOnGeoPlane(viewport, geoData, region);
        level = lod.computeLOD(geoData, viewport, provider, region);
        return true;
    }
    if (picked.status() != RTNORM || !canCaptureMapImage()) return false;
    const KvEdPromptResult opposite = KvEdPromptCorner(loadResourceString(kOppositeCornerPrompt), picked.value()).getCorner();
    if (opposite.status() != RTNORM || !canCaptureMapImage()) return false;

    KvGePoint3d a = picked.value(), b = opposite.value();
    kvdbUcs2Wcs(picked.value(), a);
    kvdbUcs2Wcs(opposite.value(), b);
    KvArray<KvGePoint3d> screen;
    if (!viewportVisibleRegion(viewport, a, b, screen) || screen.size() != 4) {
        printEndingLine(kCannotCapture);
        return false;
    }
    region = screen;
    for (size_t i = 0; i < screen.size(); ++i) intersectViewRaysWithGeoPlane(geoData, screen[i], viewport, region[i]);
    // A rectangle inside the view takes the view's level; one reaching beyond it its own.
    viewRegionOnGeoPlane(viewport, geoData, viewCorners);
    KvGePoint2d witness;
    bool inside = false;
    polygonsOverlap(region, viewCorners, witness, &inside);
    level = lod.computeLOD(geoData, viewport, provider, inside ? viewCorners : region);
    return true;
}

// Puts the captured object into model space with its image definition; false, with the
// object either deleted (never added) or closed for the transaction's abort to erase, when
// that cannot be done.
bool addToModelSpace(KvDbDatabase* db, KvDbGeoMap* map, KvDbObjectId& mapId) {
    KvDbObjectPointer<KvDbBlockTableRecord> modelSpace(db->modelSpaceId(), KvDb::kForWrite);
    if (!modelSpace || modelSpace->appendKvDbEntity(mapId, map) != Drxl::eOk) {
        delete map;
        return false;
    }
    KvDbObjectId definitionId;
    const bool defined = KvGeoMapUtil::createGeoMapDef(mapId, definitionId, false) == Drxl::eOk && map->imp();
    if (defined) map->imp()->setImageDefId(definitionId);
    modelSpace.close();
    map->close();
    return defined;
}

}  // namespace

bool createMapImage() {
    if (!canCaptureMapImage()) return false;
    KvViewport* viewport = currentViewport();
    KvGeoMapManagerReactor* reactor = KvGeoMapManagerReactor::get();
    KvGeoMapManager* manager = reactor ? reactor->managerFor(viewport) : nullptr;
    if (!manager) return false;
    const KvGeoMapType type = manager->mapType();
    const KvGeoMapProvider* provider = providerFor(manager->database(), type);

    KvDbDatabase* db = kvdbWorkingDatabase();
    KvDbObjectId geoDataId;
    if (kvdbGetGeoDataObjId(db, geoDataId) != Drxl::eOk) return false;
    KvDbObjectPointer<KvDbGeoData> geoData(geoDataId, KvDb::kForRead);
    if (!geoData) return false;

    // Picks are taken in the world system; the user's own comes back on every way out.
    WorldUcsGuard ucs;
    ucs.switchToWorld();
    KvArray<KvGePoint3d> region;
    unsigned level = 0;
    if (!chooseRegion(viewport, geoData.object(), provider, region, level)) return false;

    KvGeoDocInfo* state = KvGeoDocInfo::getForDatabase(db);
    if (!state) return false;
    KvGePoint2d witness;
    if (!polygonsOverlap(region, state->boundary(), witness)) {
        printEndingLine(kOutsideSystemExtents);
        return false;
    }

    KvGeoTransactionScope transaction;
    KvEdWaitCursor wait;
    auto* map = new KvDbGeoMap(type, kResolutionOptimal, level);
    const KvGeoCaptureStatus status = captureGeoMapImage(map, db, region, type, level, 0);
    if (status != kCaptureOk) {
        if (status == kCaptureImagesMissing) printResourceString(kServerNotResponding);
        printEndingLine(kCannotCapture);
        delete map;
        return false;
    }
    KvDbObjectId mapId;
    if (!addToModelSpace(db, map, mapId)) {
        // Downloaded, but the drawing could not take it: no object is left behind.
        printEndingLine(kCannotCapture);
        return false;
    }
    wait.end();
    moveToBottom(mapId);
    transaction.setCommit();
    return true;
}
