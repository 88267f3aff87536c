#pragma once
// The live-map controller of the process: one map manager per viewport that shows a live
// map, keyed by viewport id, and the tile pipeline they all share. It hears the host (editor,
// database, viewport, document-manager, block-editor and sign-in notifications) and turns each
// event into an operation on the managers: switch a viewport's map on, off or to another type,
// drop the managers whose viewport or drawing goes, hold the maps back while a plot or export
// runs, park the tiles across a layout switch, and schedule the refreshes that the idle pass
// carries out, one manager per pass, once a view has been still for a few passes.
//
// There is one reactor, made at module init unless the host runs in background mode and
// deleted at unload; get() answers null otherwise, and every reader takes null as no live map
// anywhere. Main thread only: the pipeline's workers never call it, their results reach the
// managers through the host's run loop.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "draxel/block_editor.h"
#include "draxel/db.h"
#include "draxel/documents.h"
#include "draxel/editor.h"
#include "draxel/kv_core.h"
#include "draxel/viewport.h"
#include "draxel/web_services_ui.h"
#include "livemap/map_manager.h"
#include "tiles/core/map_type.h"
#include "tiles/pipeline/tile_download_manager.h"

class KvGeoMapManagerReactor : public KvEditorReactor2,
                               public KvDbDatabaseReactor,
                               public KvViewportReactor,
                               public KvApDocManagerReactor,
                               public KvAeEditReactor,
                               public Morvane::WebServicesUI::IWebServicesUIObserver {
public:
    // A view change is served on this many idle passes after the last one.
    static constexpr int32_t kViewChangeCountdown = 5;

    // The one reactor, or null (before init, in background mode, after unload).
    static KvGeoMapManagerReactor* get();

    // Attaches itself to the host; createLiveMapServices makes the one reactor.
    KvGeoMapManagerReactor();
    ~KvGeoMapManagerReactor() override;
    KvGeoMapManagerReactor(const KvGeoMapManagerReactor&) = delete;
    KvGeoMapManagerReactor& operator=(const KvGeoMapManagerReactor&) = delete;

    // The manager of a viewport (a null viewport: the null id), or null.
    KvGeoMapManager* managerFor(const KvViewport* viewport) const;
    KvGeoMapManager* managerForId(const KvDbObjectId& id) const;
    // The viewport's manager, made when missing (the first one also makes the shared pipeline);
    // null for a null viewport or id, or when the pipeline or the manager cannot be made.
    KvGeoMapManager* getOrCreateManager(KvViewport* viewport);
    // Deletes the id's manager; the drawing stops being watched when it has no manager left.
    void removeManager(const KvDbObjectId& id);
    // Deletes every manager of the drawing and stops watching it.
    void removeManagersOf(const KvDbDatabase* database);
    bool hasManagerIn(const KvDbDatabase* database) const;

    // Switches the viewport's live map: kOff deletes its manager (always); another type is
    // taken only while no filtered command runs and the access gate agrees, and a changed
    // type is served at the next idle pass.
    void setLiveMapType(KvGeoMapType type, KvViewport* viewport);
    // Applies the viewport's "GEOMAPMODE" to its live map (not while the block editor is
    // active, nor for an id no shown viewport has).
    void syncViewport(const KvDbObjectId& id);
    // The drawing's boundary is computed again and the id's map rebuilt from scratch.
    void resetViewportMap(const KvDbObjectId& id);
    // Runs syncViewport (or, with reset, resetViewportMap) of the id from the host's run loop,
    // once what runs now (an undo) is over; a task the reactor outlives is taken back.
    void postViewportTask(const KvDbObjectId& id, bool reset);
    // Puts the overlays in place at once and, unless suspended or refused by the gate, has the
    // manager updated when its countdown has run out (0: at the next idle pass).
    void scheduleRefresh(KvGeoMapManager* manager, int32_t countdown);
    // Suspends (flag true) or resumes live maps when the name is one of the plot and export
    // commands.
    void filterCommand(const KvString& name, bool flag);
    // One idle pass: counts the scheduled managers down and updates one of them, then refreshes
    // the display of every manager that owes one.
    void onIdle();

    // For inspection.
    bool isSuspended() const { return m_suspended; }
    // The manager's countdown, when it is scheduled.
    std::optional<int32_t> pendingCountdown(const KvGeoMapManager* manager) const;
    size_t managerCount() const { return m_managers.size(); }
    bool isWatching(const KvDbDatabase* database) const { return m_watched.count(database) != 0; }
    KvGeoTileDownloadManager* tileDownloadManager() const { return m_downloads.get(); }

    // KvEditorReactor
    void beginSave(KvDbDatabase* database, const wchar_t* intendedName) override;
    void commandWillStart(const wchar_t* cmdName) override;
    void commandEnded(const wchar_t* cmdName) override;
    void commandCancelled(const wchar_t* cmdName) override;
    void commandFailed(const wchar_t* cmdName) override;
    void layoutSwitched(const wchar_t* newLayoutName) override;
    void viewChanged() override;
    void layoutToBeSwitched(const wchar_t* oldLayoutName, const wchar_t* newLayoutName) override;

    // KvDbDatabaseReactor
    void objectAppended(const KvDbDatabase* database, const KvDbObject* object) override;
    void objectErased(const KvDbDatabase* database, const KvDbObject* object, bool erasing) override;
    void goodbye(const KvDbDatabase* database) override;

    // KvViewportReactor
    void viewportChanged(KvViewport* viewport, int changes) override;
    void viewportToBeDestroyed(KvViewport* viewport) override;
    void viewportCreated(KvViewport* viewport) override;
    void viewportInvalidated(KvViewport* viewport) override;

    // KvApDocManagerReactor
    void documentToBeDeactivated(KvApDocument* document) override;
    void documentActivated(KvApDocument* document) override;

    // KvAeEditReactor
    void blockEditorEntered() override;
    void blockEditorPaused() override;
    void blockEditorResumed() override;
    void blockEditorExited() override;
    bool blockEditorMayExit() override { return true; }

    // IWebServicesUIObserver
    void OnLoggedIn() override;
    void OnLoggedOut() override;

private:
    static void onIdleMessage();
    void watch(KvDbDatabase* database);
    void unwatch(const KvDbDatabase* database);
    // Takes the manager out of both tables and deletes it.
    void deleteManager(const KvDbObjectId& id);

    std::map<KvDbObjectId, std::unique_ptr<KvGeoMapManager>> m_managers;
    // Keyed by the manager's viewport id, so the idle pass serves the managers in the same
    // order on every run.
    std::map<KvDbObjectId, int32_t> m_pending;
    std::set<KvDbDatabase*, std::less<>> m_watched;
    bool m_suspended = false;
    std::unique_ptr<KvGeoTileDownloadManager> m_downloads;
    // Syncs and resets posted during an undo that have not run yet.
    std::set<int64_t> m_postedSyncs;
};

// Makes the live-map reactor, the proxy cache and the provider registry at module init, unless
// the host runs in background mode; a plot or export already running keeps maps suspended.
void createLiveMapServices();
// Deletes them at unload: every manager, then the pipeline, whose threads are joined.
void destroyLiveMapServices();
// Applies "GEOMAPMODE" to every visible viewport's live map, as the reactor's sync of one
// viewport does; nothing without a reactor.
void syncLiveMapsOfVisibleViewports();

// The block editor is open in the current document (or "BLOCKEDITOR" is 1).
bool isBlockEditorActive();
