#include "app/mappix_app.h"

#include <curl/curl.h>

#include "app/command_table.h"
#include "dialog/map_dialog.h"
#include "document/backup_object.h"
#include "reactors/doc_manager_reactor.h"
#include "reactors/editor_reactor.h"
#include "document/location_document_reactor.h"
#include "statusbar/tray_item.h"
#include "draxel/documents.h"
#include "draxel/geo_map.h"
#include "livemap/access_gate.h"
#include "livemap/attributions_image.h"
#include "livemap/geo_tile.h"
#include "livemap/map_manager_reactor.h"
#include "livemap/transparent_image.h"
#include "commands/context_menu.h"
#include "sensing/current_location_indicator.h"
#include "sensing/location_service.h"
#include "tiles/net/transfer_pool.h"
#include "tiles/pipeline/tile_disk_cache.h"
#include "util/module/module_strings.h"
#include "util/runtime/runtime_classes.h"

namespace {

// In registration order.
const KvGeoClassInfo kClasses[] = {
    geoClassInfo<KvGeoTile>(),
    geoClassInfo<KvGeoCurrentLocationIndicator>(),
    // The indicator monitor's parent, registered first so the hierarchy is whole.
    geoClassInfo<KvGeoTransientsIPMonitor>(),
    geoClassInfo<KvGeoCurrentLocationIndicatorIPMonitor>(),
    geoClassInfo<KvGeoEditorReactor>(),
    geoClassInfo<KvGeoDocManagerReactor>(),
    geoClassInfo<KvGeoBackupObject>(31, 83, 0x400, L"KvGeoBackupObject", L"Mappix"),
    geoClassInfo<KvGeoTransparentImage>(),
    geoClassInfo<KvGeoAttributionsImage>(),
};

// In deletion order.
const wchar_t* const kClassDeletionOrder[] = {
    L"KvGeoDocManagerReactor", L"KvGeoEditorReactor",   L"KvGeoTile",
    L"KvGeoCurrentLocationIndicator", L"KvGeoCurrentLocationIndicatorIPMonitor", L"KvGeoTransientsIPMonitor",
    L"KvGeoBackupObject",
    L"KvGeoTransparentImage", L"KvGeoAttributionsImage",
};

// Unloaded in this order at the end, the reverse of the rollback order for the first two.
const wchar_t* const kSiblings[] = {L"KvQuillon.pgx", L"KvOstrel.pgx", L"KvGeoLocationOE.kcm"};

}  // namespace

MappixPgxApp& MappixPgxApp::instance() {
    static MappixPgxApp app;
    return app;
}

const KvGeoCommandEntry* MappixPgxApp::commandTable() const { return geoCommandTable(); }

int MappixPgxApp::onInitApp(void* appId) {
    // This answer is kept and returned at the end, unless a required sibling fails to load.
    int result = frameworkInit(appId);
    // Optional: a failure here is only remembered, so that the rollback unloads just what was
    // loaded. The other two siblings are required.
    const bool quillon = kvrxLoadModule(L"KvQuillon.pgx", false, false);
    const bool ostrel = kvrxLoadModule(L"KvOstrel.pgx", false, false);
    if (!ostrel || !kvrxLoadModule(L"KvGeoLocationOE.kcm", false, false)) {
        // The host closes a module whose init fails: nothing of ours may stay registered or
        // loaded.
        if (ostrel) kvrxUnloadModule(L"KvOstrel.pgx", false);
        // The rollback runs in reverse order of loading, with the framework last. Nothing else has
        // been registered at this point, so nothing else needs undoing.
        if (quillon) kvrxUnloadModule(L"KvQuillon.pgx", false);
        frameworkUnload();
        return kRetError;
    }
    mappix::setModuleResourceHandle(resourceHandle());
    resetAccessGate();
    // All classes are registered before the hierarchy is built, since that step links each class
    // to its parent by name.
    for (const KvGeoClassInfo& info : kClasses) registerGeoClass(info);
    kvrxBuildClassHierarchy();
    KvEditor::get()->addReactor(&KvGeoEditorReactor::instance());
    kvDocManagerPtr()->addReactor(&KvGeoDocManagerReactor::instance());
    KvGeoEventReactorMgr::setGeoEventReactor(&KvGeoEditorReactor::instance());
    createLiveMapServices();
    curl_global_init(CURL_GLOBAL_ALL);
    kvedRegisterOnIdleWinMsg(&repaintTrayItemOnIdle);
    registerMapImageContextMenu(appId);
    return result;
}

int MappixPgxApp::onUnloadApp(void*) {
    unregisterMapImageContextMenu();
    deleteMapDialog();
    kvedRemoveOnIdleWinMsg(&repaintTrayItemOnIdle);
    removeGeoTrayItem();
    destroyLocationService();
    // What the module's code going would do to the reactor made on first use: its callback
    // went with the service, and it lets go of the host's documents and viewports.
    destroyLocationDocumentReactor();
    // Joins the tile pipeline's threads, then the process's download worker, so libcurl's
    // global state can go next.
    destroyLiveMapServices();
    KvGeoHTTPTransferPool::shutdown();
    curl_global_cleanup();
    KvGeoEventReactorMgr::setGeoEventReactor(nullptr);
    kvDocManagerPtr()->removeReactor(&KvGeoDocManagerReactor::instance());
    KvEditor::get()->removeReactor(&KvGeoEditorReactor::instance());
    destroyTileDiskCache();
    for (const wchar_t* name : kClassDeletionOrder) unregisterGeoClass(name);
    for (const wchar_t* sibling : kSiblings) kvrxUnloadModule(sibling, false);
    return frameworkUnload();
}

int MappixPgxApp::onQuit(void*) {
    // Only the dialog is closed on quit; the services, reactors and classes are left to
    // onUnloadApp.
    deleteMapDialog();
    return kRetOK;
}
