/*
 * Turns host events (commands, layout switches, view changes, undo, document and block-editor
 * changes, sign-in) into work for one map manager per viewport. Events that switch a map on or off
 * end in setLiveMapType, which reads the viewport's saved mode through syncViewport and creates or
 * removes the manager. Redraws are mostly not done in the event itself: scheduleRefresh stores a
 * countdown and onIdle runs the update once it has elapsed. The managers share one download
 * pipeline owned here, so it is made before the first manager and destroyed after the last.
 * createLiveMapServices must run before anything reaches the single instance, and
 * destroyLiveMapServices ends it.
 */
#include "livemap/map_manager_reactor.h"

#include <cwctype>
#include <stdexcept>
#include <vector>

#include "document/doc_info.h"
#include "livemap/live_map_undo_handler.h"
#include "statusbar/tray_item.h"
#include "draxel/gs.h"
#include "draxel/layout.h"
#include "draxel/rx.h"
#include "draxel/run_loop.h"
#include "draxel/sysvars.h"
#include "draxel/undo.h"
#include "livemap/access_gate.h"
#include "livemap/lod_computer.h"
#include "tiles/providers/map_provider.h"
#include "tiles/providers/map_provider_registry.h"
#include "tiles/net/proxy_cache.h"
#include "util/host/cs_helpers.h"
#include "util/module/module_strings.h"
#include "util/host/viewport_helpers.h"

using Morvane::WebServicesUI::WebServicesUIManager;

namespace {

// Null until createLiveMapServices runs, and again after destroyLiveMapServices, so users of get()
// check it.
KvGeoMapManagerReactor* g_reactor = nullptr;

constexpr unsigned kCannotCreateLiveMap = 2517;

// While one of these runs, maps are not switched on and no refresh is scheduled.
const wchar_t* const kFilteredCommands[] = {L"EXPORT",     L"EXPORTVRP", L"EXPORTVRPX", L"EXPORTDPDF", L"DGNEXPORT",
                                            L"QSXEXPORT",  L"PLOT",      L"PUBLISH",    L"PREVIEW",    L"EXPORTPDF"};

// The sign-in manager, when the host's web-services module brings one.
WebServicesUIManager* signInManager() {
    return kvrxServiceIsRegistered(L"QUILLON") ? WebServicesUIManager::GetInstance() : nullptr;
}

// Null when the current document has no state; callers must check.
KvGeoDocInfo* currentState() { return KvGeoDocInfo::get(kvCurDoc()); }

// The boundary the live map clips to, computed again from the drawing's geographic data.
void updateBoundaryOf(KvDbDatabase* database) {
    if (KvGeoDocInfo* state = KvGeoDocInfo::getForDatabase(database)) state->updateBoundary();
}

}  // namespace

KvGeoMapManagerReactor* KvGeoMapManagerReactor::get() { return g_reactor; }

// Each registration made here is undone in the destructor. Databases are not registered here:
// watch adds this reactor to a drawing when its first manager is made.
KvGeoMapManagerReactor::KvGeoMapManagerReactor() {
    kvedRegisterOnIdleWinMsg(&KvGeoMapManagerReactor::onIdleMessage);
    KvEditor::get()->addReactor(this);
    kvedKvViewportAddReactor(this);
    kvDocManagerPtr()->addReactor(this);
    addAeAeEditReactor(this);
    if (WebServicesUIManager* signIn = signInManager()) signIn->AddObserver(this);
}

KvGeoMapManagerReactor::~KvGeoMapManagerReactor() {
    kvedKvViewportRemoveReactor(this);
    // A sync still posted must not run once the module's code is gone.
    for (int64_t task : m_postedSyncs) kvedRemoveRunLoopTask(task);
    kvedRemoveOnIdleWinMsg(&KvGeoMapManagerReactor::onIdleMessage);
    removeAeAeEditReactor(this);
    KvEditor::get()->removeReactor(this);
    kvDocManagerPtr()->removeReactor(this);
    if (WebServicesUIManager* signIn = signInManager()) signIn->RemoveObserver(this);
    // Removed directly rather than through unwatch, which would erase from the set being walked.
    for (KvDbDatabase* database : m_watched) database->removeReactor(this);
    m_watched.clear();
    // Each manager takes its transients out; the pipeline goes after them, joining its threads.
    m_pending.clear();
    m_managers.clear();
    m_downloads.reset();
}

// ---------------------------------------------------------------- managers

KvGeoMapManager* KvGeoMapManagerReactor::managerFor(const KvViewport* viewport) const {
    return managerForId(viewportIdOf(viewport));
}

// The pointer is borrowed and dies with the table entry. Code that runs updates or callbacks in
// between keeps the id and looks the manager up again.
KvGeoMapManager* KvGeoMapManagerReactor::managerForId(const KvDbObjectId& id) const {
    auto it = m_managers.find(id);
    return it == m_managers.end() ? nullptr : it->second.get();
}

// Returns null for a viewport without an id, and when the pipeline or the manager cannot be made.
// A new manager starts with type kOff, so the caller still has to set a type and schedule a
// refresh before tiles appear.
KvGeoMapManager* KvGeoMapManagerReactor::getOrCreateManager(KvViewport* viewport) {
    const KvDbObjectId id = viewportIdOf(viewport);
    if (id.isNull()) return nullptr;
    if (KvGeoMapManager* existing = managerForId(id)) return existing;
    try {
        // Made on first need and then shared by the managers, which hold only a plain pointer to
        // it.
        if (!m_downloads) m_downloads.reset(createTileDownloadManager());
        if (!m_downloads) return nullptr;
        auto manager = std::make_unique<KvGeoMapManager>(viewport, m_downloads.get());
        // Replaces the minimum-level policy that the manager starts with; the manager owns the new
        // one.
        manager->setLODComputer(new KvGeoResolutionLODComputer());
        KvGeoMapManager* made = manager.get();
        m_managers.emplace(id, std::move(manager));
        watch(id.database());
        return made;
    } catch (const KvGeoMapProviderException&) {
        return nullptr;
    }
}

// The set insert reports whether the database is new, so a drawing with several live viewports
// still gets this reactor only once and one removal is enough.
void KvGeoMapManagerReactor::watch(KvDbDatabase* database) {
    if (database && m_watched.insert(database).second) database->addReactor(this);
}

void KvGeoMapManagerReactor::unwatch(const KvDbDatabase* database) {
    auto it = m_watched.find(database);
    if (it == m_watched.end()) return;
    // Copied out before the erase, which invalidates the iterator. The set also supplies the
    // non-const pointer that removeReactor is called on.
    KvDbDatabase* watched = *it;
    m_watched.erase(it);
    watched->removeReactor(this);
}

// Drops the manager and its scheduled refresh but leaves the drawing watched; removeManager adds
// that last step.
void KvGeoMapManagerReactor::deleteManager(const KvDbObjectId& id) {
    auto it = m_managers.find(id);
    if (it == m_managers.end()) return;
    std::unique_ptr<KvGeoMapManager> gone = std::move(it->second);
    m_managers.erase(it);
    m_pending.erase(id);
    // Out of the tables before it goes: its destructor erases its transients from every
    // viewport, whether its drawing is active or not.
    gone.reset();
}

void KvGeoMapManagerReactor::removeManager(const KvDbObjectId& id) {
    if (id.isNull()) return;
    deleteManager(id);
    // The drawing is watched as long as one of its viewports still has a manager. With two live
    // viewports, switching the first off keeps the watch and switching the second off ends it.
    if (!hasManagerIn(id.database())) unwatch(id.database());
}

void KvGeoMapManagerReactor::removeManagersOf(const KvDbDatabase* database) {
    if (!database) return;
    unwatch(database);
    // The ids are gathered first because deleteManager erases from the map this loop walks.
    std::vector<KvDbObjectId> ids;
    for (const auto& [id, manager] : m_managers)
        if (id.database() == database) ids.push_back(id);
    for (const KvDbObjectId& id : ids) deleteManager(id);
}

bool KvGeoMapManagerReactor::hasManagerIn(const KvDbDatabase* database) const {
    for (const auto& [id, manager] : m_managers)
        if (id.database() == database) return true;
    return false;
}

// ---------------------------------------------------------------- switching maps

void KvGeoMapManagerReactor::setLiveMapType(KvGeoMapType type, KvViewport* viewport) {
    // Switching off comes before the checks below, so a map can be removed even while a plot or
    // export has maps suspended or online maps may not be used.
    if (type == kOff) {
        if (viewport) removeManager(viewportIdOf(viewport));
        return;
    }
    if (m_suspended || !canUseOnlineMaps(false, nullptr, false)) return;
    KvGeoMapManager* manager = getOrCreateManager(viewport);
    if (!manager) {
        kvutPrintf(L"%s", loadResourceString(kCannotCreateLiveMap).c_str());
        return;
    }
    // An unchanged type schedules nothing, which keeps repeated syncs cheap. Callers that need a
    // redraw anyway, such as blockEditorExited and OnLoggedIn, call scheduleRefresh themselves.
    if (manager->mapType() == type) return;
    manager->setMapType(type);
    scheduleRefresh(manager, 0);
}

// Brings the viewport in line with its saved map mode. It may create the manager or, when the mode
// is off, delete it, so a manager pointer obtained earlier must not be used afterwards.
void KvGeoMapManagerReactor::syncViewport(const KvDbObjectId& id) {
    if (id.isNull() || isBlockEditorActive()) return;
    KvViewport* viewport = findViewport(id);
    if (!viewport) return;
    setLiveMapType(static_cast<KvGeoMapType>(getGeoMapMode(id)), viewport);
}

void KvGeoMapManagerReactor::resetViewportMap(const KvDbObjectId& id) {
    if (id.isNull() || !id.database()) return;
    // The boundary is recomputed first, and even without a manager, so that the tiles
    // clearAndUpdate places follow the drawing's present geographic data. This path updates at
    // once instead of waiting for an idle pass.
    updateBoundaryOf(id.database());
    if (KvGeoMapManager* manager = managerForId(id)) manager->clearAndUpdate();
}

void KvGeoMapManagerReactor::postViewportTask(const KvDbObjectId& id, bool reset) {
    // The task's id is known only when the posting call returns, after the lambda has been built,
    // so the lambda reads it through this shared cell.
    auto taskId = std::make_shared<int64_t>(0);
    *taskId = kvedExecuteOnMainThread(morvane::draxel::base::threading::RunLoopTask::fromFunction([id, reset, taskId] {
                                          // The reactor is looked up when the task runs rather
                                          // than captured, so a task that finds it gone does
                                          // nothing.
                                          KvGeoMapManagerReactor* reactor = KvGeoMapManagerReactor::get();
                                          if (!reactor) return;
                                          reactor->m_postedSyncs.erase(*taskId);
                                          if (reset)
                                              reactor->resetViewportMap(id);
                                          else
                                              reactor->syncViewport(id);
                                      }),
                                      false);
    // Remembered so that the destructor can withdraw a task that has not run yet; the task erases
    // its own entry when it starts.
    m_postedSyncs.insert(*taskId);
}

void KvGeoMapManagerReactor::filterCommand(const KvString& name, bool flag) {
    if (name.empty()) return;
    KvString candidate = name;
    // Only the first letter is upper-cased; the rest must match the list exactly.
    candidate[0] = static_cast<wchar_t>(std::towupper(candidate[0]));
    // A cheap first test for a function that runs at every command start and end. LINE stops here
    // because no listed name begins with L; PAN gets through because of PLOT, then matches no full
    // name and leaves the flag alone.
    bool firstLetterMatches = false;
    for (const wchar_t* filtered : kFilteredCommands) firstLetterMatches |= filtered[0] == candidate[0];
    if (!firstLetterMatches) return;
    for (const wchar_t* filtered : kFilteredCommands) {
        if (candidate == filtered) {
            // A single flag rather than a count: the end of any listed command lifts the
            // suspension.
            m_suspended = flag;
            return;
        }
    }
}

// ---------------------------------------------------------------- scheduling

void KvGeoMapManagerReactor::scheduleRefresh(KvGeoMapManager* manager, int32_t countdown) {
    if (!manager) return;
    // The logo and attribution text move at once, even when the refresh itself is refused below,
    // so they stay in the corner while the tiles wait.
    manager->positionOverlayImages();
    if (m_suspended || !canUseOnlineMaps(false, nullptr, false)) return;
    // Overwrites a count still running, so a series of view changes keeps restarting the wait and
    // leads to one update after the last of them.
    m_pending[manager->viewportId()] = countdown;
}

// No value means that nothing is scheduled, which differs from a count of 0, due on the next idle
// pass.
std::optional<int32_t> KvGeoMapManagerReactor::pendingCountdown(const KvGeoMapManager* manager) const {
    if (!manager) return std::nullopt;
    auto it = m_pending.find(manager->viewportId());
    if (it == m_pending.end()) return std::nullopt;
    return it->second;
}

void KvGeoMapManagerReactor::onIdleMessage() {
    if (g_reactor) g_reactor->onIdle();
}

void KvGeoMapManagerReactor::onIdle() {
    std::optional<KvDbObjectId> chosen;
    for (auto& [id, count] : m_pending) {
        KvViewport* viewport = findViewport(id);
        // Its count waits until the viewport is shown again (or the manager goes).
        if (!viewport) continue;
        // The user is changing the view: nothing is rebuilt or redrawn until it settles.
        const KvGsView* view = kvgsGetCurrent3dKvGsView(viewport->number());
        // Leaves the whole pass, including the display refresh below. Viewports earlier in the map
        // have already lost one count in this pass.
        if (view && view->isInteractive()) return;
        --count;
        // At most one manager is updated per idle pass, the first due in map order. A count of 3
        // falls to 2, 1, 0 and is chosen on the third pass. If two viewports both stand at 0, both
        // fall to -1, the first is updated, and the second stays pending for the next pass.
        if (count <= 0 && !chosen) chosen = id;
    }
    if (chosen) {
        // Unscheduled first: what the update itself schedules is kept for a later pass.
        m_pending.erase(*chosen);
        if (KvGeoMapManager* manager = managerForId(*chosen)) manager->update();
    }
    // Tiles that arrived while other downloads were still running become visible.
    std::vector<KvDbObjectId> ids;
    // The ids are copied and each manager looked up again, so the walk holds even if a manager
    // goes during a display refresh.
    for (const auto& [id, manager] : m_managers) ids.push_back(id);
    for (const KvDbObjectId& id : ids) {
        KvGeoMapManager* manager = managerForId(id);
        if (!manager || !manager->displayUpdatePending() || !manager->isActive() || manager->hasParkedTiles())
            continue;
        kvedUpdateDisplay();
        manager->clearDisplayUpdate();
    }
}

// ---------------------------------------------------------------- editor notifications

void KvGeoMapManagerReactor::beginSave(KvDbDatabase* database, const wchar_t*) {
    if (!hasManagerIn(database)) return;
    // A drawing with a live map carries its backup object, so its undo records have a home.
    if (KvGeoDocInfo* state = KvGeoDocInfo::getForDatabase(database)) {
        KvDbObjectId id;
        state->backupObjectId(id);
    }
}

// A null name becomes an empty one, which filterCommand ignores. Cancelling and failing clear the
// suspension just as a normal end does; otherwise a cancelled PLOT would leave live maps
// suspended.
void KvGeoMapManagerReactor::commandWillStart(const wchar_t* cmdName) { filterCommand(cmdName ? cmdName : L"", true); }
void KvGeoMapManagerReactor::commandEnded(const wchar_t* cmdName) { filterCommand(cmdName ? cmdName : L"", false); }
void KvGeoMapManagerReactor::commandCancelled(const wchar_t* cmdName) { filterCommand(cmdName ? cmdName : L"", false); }
void KvGeoMapManagerReactor::commandFailed(const wchar_t* cmdName) { filterCommand(cmdName ? cmdName : L"", false); }

// Runs while the old layout's viewports are still the visible ones. A manager parked here keeps
// its tiles without transients, and closes no batch, until layoutSwitched finds its viewport
// visible again.
void KvGeoMapManagerReactor::layoutToBeSwitched(const wchar_t*, const wchar_t*) {
    KvArray<KvDbObjectId> ids;
    visibleViewports(ids);
    for (const KvDbObjectId& id : ids)
        if (KvGeoMapManager* manager = managerForId(id)) manager->suspendForLayoutSwitch();
}

void KvGeoMapManagerReactor::layoutSwitched(const wchar_t*) {
    KvArray<KvDbObjectId> ids;
    visibleViewports(ids);
    for (const KvDbObjectId& id : ids) {
        KvGeoMapManager* manager = managerForId(id);
        if (!manager) continue;
        manager->resumeAfterLayoutSwitch();
        // Comes after the resume because it may delete the manager when the saved mode is off.
        syncViewport(id);
    }
}

void KvGeoMapManagerReactor::viewChanged() {
    // Only the current viewport's manager is rescheduled, with a countdown instead of 0 so that a
    // continuing pan or zoom does not start an update at each step.
    if (kvedInPlotPreview()) return;
    if (KvGeoMapManager* manager = managerFor(currentViewport())) scheduleRefresh(manager, kViewChangeCountdown);
}

// ---------------------------------------------------------------- database notifications

void KvGeoMapManagerReactor::objectAppended(const KvDbDatabase*, const KvDbObject* object) {
    if (object && object->isA() == KvDbViewport::desc()) syncViewport(object->objectId());
}

void KvGeoMapManagerReactor::objectErased(const KvDbDatabase*, const KvDbObject* object, bool erasing) {
    // The notification also comes when an erase is undone, with erasing false; that case is left
    // alone. The class check is what makes the static_cast below valid.
    if (!erasing || !object || object->isA() != KvDbVXTableRecord::desc()) return;
    const KvDbObjectId viewportId = static_cast<const KvDbVXTableRecord*>(object)->viewportId();
    if (!viewportId.isNull()) removeManager(viewportId);
}

void KvGeoMapManagerReactor::goodbye(const KvDbDatabase* database) {
    // Also takes this reactor off the closing database, before its managers are deleted.
    removeManagersOf(database);
    if (KvGeoMapProviderRegistry* registry = KvGeoMapProviderRegistry::get()) registry->removeProviders(database);
}

// ---------------------------------------------------------------- viewport notifications

void KvGeoMapManagerReactor::viewportChanged(KvViewport* viewport, int) {
    KvGeoMapManager* manager = managerFor(viewport);
    if (!manager) return;
    // The next update redraws every tile unless the view carries the 3-D drawing tag.
    manager->setViewTagFlag(true);
    scheduleRefresh(manager, 0);
}

// Unlike removeManager, this keeps the drawing watched even when its last manager goes, so a
// viewport appended later still reaches objectAppended, and goodbye still releases the drawing's
// providers.
void KvGeoMapManagerReactor::viewportToBeDestroyed(KvViewport* viewport) {
    // The drawing stays watched.
    deleteManager(viewportIdOf(viewport));
}

void KvGeoMapManagerReactor::viewportCreated(KvViewport* viewport) {
    if (isBlockEditorActive()) return;
    const KvDbObjectId id = viewportIdOf(viewport);
    if (isCurrentlyUndoing()) {
        // The viewport's "GEOMAPMODE" is restored by the undo; it is read once the undo is over.
        postViewportTask(id, false);
        return;
    }
    if (id.isNull() || !id.database()) return;
    if (isCoordinateSystemSupported(id.database()->geoCoordinateSystemId())) syncViewport(id);
}

void KvGeoMapManagerReactor::viewportInvalidated(KvViewport* viewport) {
    // An undo in progress must not write a new undo record for the reset it causes.
    if (isCurrentlyUndoing() || !viewport) return;
    const KvDbObjectId id = viewportIdOf(viewport);
    // Only a viewport with a manager is redrawn, but the boundary update and the undo record below
    // apply to one without a live map too.
    if (managerForId(id)) resetViewportMap(id);
    if (!id.database()) return;
    updateBoundaryOf(id.database());
    KvGeoLiveMapUndoRecord record;
    record.state = KvGeoLiveMapUndoRecord::kMapsReset;
    record.ids.push_back(id);
    recordLiveMapUndo(record);
}

// ---------------------------------------------------------------- documents

void KvGeoMapManagerReactor::documentToBeDeactivated(KvApDocument* document) {
    // An inactive manager ignores update and queues arriving tiles instead of drawing them, until
    // documentActivated flushes them.
    const KvDbDatabase* database = document ? document->database() : nullptr;
    for (auto& [id, manager] : m_managers)
        if (database && id.database() == database) manager->setActive(false);
}

void KvGeoMapManagerReactor::documentActivated(KvApDocument* document) {
    const KvDbDatabase* database = document ? document->database() : nullptr;
    if (!database) return;
    std::vector<KvDbObjectId> ids;
    for (const auto& [id, manager] : m_managers)
        if (id.database() == database) ids.push_back(id);
    // A flush closes a batch and runs its callbacks, which may switch maps off.
    for (const KvDbObjectId& id : ids) {
        KvGeoMapManager* manager = managerForId(id);
        if (!manager) continue;
        // Must precede the flush: an inactive manager would not close its batch, and the tiles
        // taken from the queue would wait for a later refresh.
        manager->setActive(true);
        manager->flushQueuedTiles();
    }
}

// ---------------------------------------------------------------- block editor

void KvGeoMapManagerReactor::blockEditorEntered() {
    if (KvGeoDocInfo* state = currentState()) state->blockEditing = true;
    if (KvGeoMapManager* manager = managerFor(currentViewport())) manager->reset();
}

void KvGeoMapManagerReactor::blockEditorPaused() {
    if (KvGeoDocInfo* state = currentState()) state->blockEditing = false;
}

void KvGeoMapManagerReactor::blockEditorResumed() {
    if (KvGeoDocInfo* state = currentState()) state->blockEditing = true;
}

void KvGeoMapManagerReactor::blockEditorExited() {
    // Cleared before the loop, since syncViewport does nothing while the block editor counts as
    // active.
    if (KvGeoDocInfo* state = currentState()) state->blockEditing = false;
    KvArray<KvViewport*> visible;
    getVisViewport(visible);
    for (KvViewport* viewport : visible) {
        const KvDbObjectId id = viewportIdOf(viewport);
        syncViewport(id);
        // Entering the editor emptied the current viewport's map; its type did not change, so
        // the sync alone would leave it empty until the view next changes.
        if (KvGeoMapManager* manager = managerForId(id)) scheduleRefresh(manager, 0);
    }
}

// ---------------------------------------------------------------- sign-in

void KvGeoMapManagerReactor::OnLoggedIn() {
    showGeoNotification(KvGeoBalloon::kNone);
    if (!hasGeoCoordinateSystem()) return;
    if (m_suspended || !canUseOnlineMaps(false, nullptr, false)) return;
    KvArray<KvDbObjectId> ids;
    visibleViewports(ids);
    for (const KvDbObjectId& id : ids) {
        syncViewport(id);
        // Needed because the sync skips a manager whose type has not changed, and its earlier
        // refresh may have been dropped at sign-out.
        if (KvGeoMapManager* manager = managerForId(id)) scheduleRefresh(manager, 0);
    }
}

void KvGeoMapManagerReactor::OnLoggedOut() {
    if (!m_managers.empty() && balloonNotificationsOn()) showGeoNotification(KvGeoBalloon::kSignedOut);
    // Only the scheduled refreshes are dropped; the managers and the tiles they show stay.
    m_pending.clear();
}

// ---------------------------------------------------------------- module level

void createLiveMapServices() {
    // Does nothing in background mode or when the services already exist, so a second call is
    // harmless.
    if (kvedIsInBackgroundMode() || g_reactor) return;
    g_reactor = new KvGeoMapManagerReactor();
    KvGeoProxyCache::create();
    KvGeoMapProviderRegistry::create();
    // A plot already running when the module comes up keeps live maps suspended until it ends.
    if (KvApDocument* doc = kvCurDoc()) {
        const KvString running = kvedGetCommandForDocument(doc);
        if (!running.empty()) g_reactor->filterCommand(running, true);
    }
}

void destroyLiveMapServices() {
    // The reactor goes first: its destructor joins the download threads, so no worker is still
    // running when the providers and the proxy cache are destroyed.
    delete g_reactor;
    g_reactor = nullptr;
    KvGeoMapProviderRegistry::destroy();
    KvGeoProxyCache::destroy();
}

void syncLiveMapsOfVisibleViewports() {
    KvGeoMapManagerReactor* reactor = KvGeoMapManagerReactor::get();
    if (!reactor) return;
    KvArray<KvDbObjectId> ids;
    visibleViewports(ids);
    for (const KvDbObjectId& id : ids) reactor->syncViewport(id);
}

bool isBlockEditorActive() {
    // When the document has state, its flag alone decides, so a paused block editor counts as
    // inactive here. The system variable is asked only when there is no state.
    if (KvGeoDocInfo* state = currentState()) return state->isBlockEditing();
    KvResBuf value;
    return kvedGetVar(L"BLOCKEDITOR", &value) == RTNORM && value.rint == 1;
}
