// What the live-map reactor does with the host's events: plots and exports hold maps back,
// the gate keeps them off, viewports and drawings that go take their managers with them, a
// viewport made by an undo gets its map once the undo is over, the block editor holds syncs
// back, inactive drawings wait, and invalidations and saves reach the drawing's backup object.

#include <set>

#include "livemap/live_map_undo_handler.h"
#include "draxel/layout.h"
#include "draxel/undo.h"
#include "draxel_testing/block_editor.h"
#include "draxel_testing/commands.h"
#include "draxel_testing/drawing_save.h"
#include "draxel_testing/undo.h"
#include "reactor_fixture.h"
#include "tiles/providers/map_provider_registry.h"
#include "tiles/net/proxy_cache.h"

using namespace reactor_test;

namespace {

// Adds 0 or 1 for each object in the database, so the result is the number of live backup objects.
// One that is present but erased doesn't count.
size_t backupObjectsOf(KvDbDatabase* db) {
    size_t n = 0;
    db->forEachObject([&](KvDbObject* obj) { n += dynamic_cast<KvGeoBackupObject*>(obj) != nullptr && !obj->isErased(); });
    return n;
}

// Walks a table of command names and, for each, tries to switch a map on and off while the command
// runs. EXPORTX and PLOTTER each start with a suspending name yet must not suspend, so a prefix
// match would fail here. The table also fixes how letter case counts: "pLOT" suspends while "plot"
// does not, so neither an exact nor a fully case-blind comparison passes.
TEST_F(ReactorTest, OnlyTheWholeNamesOfPlotsAndExportsSuspendLiveMaps) {
    locateAndView();
    struct Case {
        const wchar_t* name;
        bool suspends;
    };
    const Case cases[] = {{L"PLOT", true},       {L"plot", false},     {L"pLOT", true},     {L"PREVIEW", true},
                          {L"PUBLISH", true},    {L"EXPORT", true},    {L"EXPORTPDF", true}, {L"EXPORTDPDF", true},
                          {L"EXPORTVRPX", true}, {L"EXPORTX", false},  {L"DGNEXPORT", true}, {L"QSXEXPORT", true},
                          {L"PLOTTER", false},   {L"LINE", false}};
    // The three ways a command can finish, used in turn through i++ % 3: PLOT (index 0) ends,
    // "plot" (1) is cancelled, "pLOT" (2) fails, PREVIEW (3) ends again. The suspending names
    // between them meet all three, so a suspension lifted by only one kind of ending would be
    // caught.
    const draxel_testing::CommandEnd ends[] = {draxel_testing::CommandEnd::kEnded,
                                               draxel_testing::CommandEnd::kCancelled,
                                               draxel_testing::CommandEnd::kFailed};
    KvViewport* vp = draxel_testing::viewport(kVp);
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.name));
        ASSERT_TRUE(draxel_testing::beginCommand(c.name));
        EXPECT_EQ(reactor().isSuspended(), c.suspends);
        reactor().setLiveMapType(kAerial, vp);
        // The equality checks both directions: during PLOT no manager may appear, and during LINE
        // one must.
        EXPECT_EQ(reactor().managerFor(vp) == nullptr, c.suspends);
        // Switching off always works.
        reactor().setLiveMapType(kOff, vp);
        EXPECT_EQ(reactor().managerFor(vp), nullptr);
        ASSERT_TRUE(draxel_testing::endCommand(ends[i++ % 3]));
        EXPECT_FALSE(reactor().isSuspended());
    }
    // After the last command the same viewport accepts a map again, so no suspension is left over
    // from the loop.
    reactor().setLiveMapType(kAerial, vp);
    EXPECT_NE(reactor().managerFor(vp), nullptr);
}

// Takes down the services the fixture made, then calls createLiveMapServices twice: in background
// mode, where nothing may be made, and in the foreground while PLOT is running.
TEST_F(ReactorTest, InitMakesTheServicesUnlessInBackgroundAndHearsAPlotAlreadyRunning) {
    destroyLiveMapServices();
    EXPECT_EQ(KvGeoMapManagerReactor::get(), nullptr);
    EXPECT_EQ(KvGeoProxyCache::get(), nullptr);
    EXPECT_EQ(KvGeoMapProviderRegistry::get(), nullptr);
    // The observer counts show that the teardown also unhooks the services from the host, not just
    // that the singletons are gone.
    EXPECT_EQ(draxel_testing::signInObserverCount(), 0u);
    EXPECT_EQ(draxel_testing::blockEditorReactorCount(), 0u);

    draxel_testing::setBackgroundMode(true);
    createLiveMapServices();
    EXPECT_EQ(KvGeoMapManagerReactor::get(), nullptr);
    EXPECT_EQ(KvGeoProxyCache::get(), nullptr);
    EXPECT_EQ(KvGeoMapProviderRegistry::get(), nullptr);
    // Every reader takes the missing reactor as no live map.
    locateAndView();
    // From here to the pump, the calls that would normally reach the reactor run while get()
    // returns null: setting the mode, syncing the visible viewports, and entering and leaving the
    // block editor. The mode is set to aerial on purpose, so there would be a map to make if a
    // reactor existed.
    setGeoMapMode(kAerial, idOf(kVp));
    syncLiveMapsOfVisibleViewports();
    ASSERT_TRUE(draxel_testing::enterBlockEditor());
    ASSERT_TRUE(draxel_testing::exitBlockEditor());
    draxel_testing::pump();
    EXPECT_TRUE(draxel_testing::transients(kVp).empty());
    draxel_testing::setBackgroundMode(false);

    // PLOT starts before the reactor exists, so the reactor can't have heard it begin. It must
    // find the running command when it is created, and then still hear its end to lift the
    // suspension.
    ASSERT_TRUE(draxel_testing::beginCommand(L"PLOT"));
    createLiveMapServices();
    ASSERT_NE(KvGeoMapManagerReactor::get(), nullptr);
    EXPECT_NE(KvGeoProxyCache::get(), nullptr);
    EXPECT_NE(KvGeoMapProviderRegistry::get(), nullptr);
    EXPECT_EQ(draxel_testing::signInObserverCount(), 1u);
    EXPECT_EQ(draxel_testing::blockEditorReactorCount(), 1u);
    EXPECT_TRUE(reactor().isSuspended());
    ASSERT_TRUE(draxel_testing::endCommand());
    EXPECT_FALSE(reactor().isSuspended());
}

// Contrasts two refusals: a null viewport prints a message, while a closed gate prints nothing.
// Neither leaves a manager behind.
TEST_F(ReactorTest, NoViewportGetsTheMessageAndARefusingGateKeepsMapsOffSilently) {
    locateAndView();
    // The transcript is compared as a whole below, so earlier output has to be cleared first.
    draxel_testing::clearTranscript();
    reactor().setLiveMapType(kAerial, nullptr);
    EXPECT_EQ(reactor().managerCount(), 0u);
    EXPECT_EQ(draxel_testing::transcript(), L"\nError communicating with map provider. Unable to create live map");

    draxel_testing::clearTranscript();
    draxel_testing::setCloudSupported(false);
    reactor().setLiveMapType(kAerial, draxel_testing::viewport(kVp));
    EXPECT_EQ(managerOf(kVp), nullptr);
    EXPECT_EQ(draxel_testing::transcript(), L"");
    draxel_testing::setCloudSupported(true);
    ASSERT_NE(switchOn(kVp), nullptr);
    // A refusing gate schedules nothing either; the overlays still follow.
    draxel_testing::setCloudSupported(false);
    // The map was switched on while the gate was open, so its countdown is already 0. A pan that
    // scheduled an update would replace that value; with the gate closed it must stay.
    ASSERT_TRUE(draxel_testing::panView(kVp, KvGeVector3d(10, 0, 0)));
    EXPECT_EQ(reactor().pendingCountdown(managerOf(kVp)), 0) << "the switch-on's countdown stands";
    draxel_testing::setCloudSupported(true);
}

// Follows three things with different lifetimes: the manager and the watch on the drawing end with
// the last map, while the download pipeline stays and is handed to the next map. The pipeline is
// compared by address.
TEST_F(ReactorTest, SwitchingOffDropsTheManagerAndTheWatchButKeepsThePipeline) {
    locateAndView();
    KvGeoMapManager* manager = switchOn(kVp);
    ASSERT_NE(manager, nullptr);
    KvDbDatabase* db = kvdbWorkingDatabase();
    EXPECT_TRUE(reactor().isWatching(db));
    KvGeoTileDownloadManager* pipeline = reactor().tileDownloadManager();
    ASSERT_NE(pipeline, nullptr);
    // One pump is enough for tiles to appear, because switching on leaves a countdown of 0, due at
    // the next idle pass.
    draxel_testing::pump();
    EXPECT_GT(tileTransients(), 0u);

    EXPECT_EQ(switchOn(kVp, kOff), nullptr);
    EXPECT_FALSE(reactor().isWatching(db));
    EXPECT_EQ(reactor().tileDownloadManager(), pipeline);
    EXPECT_TRUE(draxel_testing::transients(kVp).empty());
    ASSERT_NE(switchOn(kVp), nullptr);
    EXPECT_EQ(reactor().tileDownloadManager(), pipeline) << "the next map shares it";
}

// Removes viewports in three ways: erasing only the table record, erasing a layout viewport
// through the host, and joining model-space viewports. All three drop the manager, but the join
// leaves the drawing watched even with no manager left.
TEST_F(ReactorTest, ErasingAViewportsRecordDropsItsManagerAndDestroyingOneKeepsTheWatch) {
    locateAndView();
    KvDbDatabase* db = kvdbWorkingDatabase();
    ASSERT_TRUE(draxel_testing::switchLayout(L"Layout1"));
    const int entity = draxel_testing::addLayoutViewport(100, 100, 400, 300);
    ASSERT_GT(entity, 0);
    const KvDbObjectId entityId = idOf(entity);
    ASSERT_EQ(entityId, draxel_testing::viewport(entity)->vportEntityId());
    ASSERT_NE(switchOn(entity), nullptr);
    draxel_testing::pump();
    EXPECT_GT(tileTransients(entity), 0u);

    // An undo of the viewport's creation erases its VX-table record: the map goes with it,
    // and with the drawing's last map the watch.
    KvDbObjectId record;
    // Finds the table record that belongs to this viewport by matching its viewportId to the
    // entity id. The assertion on idOf above makes sure that the id the manager is filed under is
    // this same entity id.
    db->forEachObject([&](KvDbObject* obj) {
        if (auto* vx = dynamic_cast<KvDbVXTableRecord*>(obj); vx && vx->viewportId() == entityId) record = vx->objectId();
    });
    ASSERT_FALSE(record.isNull());
    {
        // The inner scope closes the record before the checks that follow, so they see the state
        // after the erase is complete.
        KvDbObjectPointer<KvDbObject> open(record, KvDb::kForWrite);
        ASSERT_TRUE(open);
        ASSERT_EQ(open->erase(true), Drxl::eOk);
    }
    EXPECT_EQ(reactor().managerForId(entityId), nullptr);
    EXPECT_FALSE(reactor().isWatching(db));
    EXPECT_EQ(tileTransients(entity), 0u);

    // The host erasing a viewport destroys it first, then its record.
    const int other = draxel_testing::addLayoutViewport(420, 100, 700, 300);
    ASSERT_NE(switchOn(other), nullptr);
    ASSERT_TRUE(draxel_testing::eraseLayoutViewport(other));
    EXPECT_EQ(reactor().managerCount(), 0u);
    EXPECT_FALSE(reactor().isWatching(db));

    // A model-space viewport destroyed by joining: its manager goes, the drawing stays watched.
    ASSERT_TRUE(draxel_testing::switchLayout(L"Model"));
    const int second = draxel_testing::splitViewport(kVp, true);
    ASSERT_NE(switchOn(second), nullptr);
    draxel_testing::pump();
    EXPECT_GT(tileTransients(second), 0u);
    // Makes the first viewport current before the join, so that the second one, which carries the
    // map, is the one to go.
    ASSERT_TRUE(draxel_testing::activateViewport(kVp));
    ASSERT_TRUE(draxel_testing::joinModelViewports());
    EXPECT_EQ(reactor().managerCount(), 0u);
    EXPECT_TRUE(reactor().isWatching(db));
}

// Fills a map in each of two drawings, closes the first, and checks managers, providers and
// watches for both. Both maps sit in viewport number kVp, so the managers must be told apart by
// drawing and not by viewport number.
TEST_F(ReactorTest, AClosingDrawingTakesItsManagersAndProvidersAndLeavesAnothersAlone) {
    locateAndView();
    KvApDocument* first = kvCurDoc();
    KvDbDatabase* firstDb = first->database();
    KvGeoMapManager* firstMap = filledMap();
    ASSERT_NE(firstMap, nullptr);
    ASSERT_TRUE(KvGeoMapProviderRegistry::get()->hasProviders(firstDb));

    // The new drawing becomes the current one, so from here locateAndView, filledMap and managerOf
    // act on it.
    KvApDocument* second = draxel_testing::newDocument(L"Second.dwg");
    ASSERT_EQ(kvCurDoc(), second);
    EXPECT_FALSE(firstMap->isActive()) << "the first drawing is not the active one now";
    locateAndView();
    KvGeoMapManager* secondMap = filledMap();
    ASSERT_NE(secondMap, nullptr);
    KvDbDatabase* secondDb = second->database();
    EXPECT_EQ(reactor().managerCount(), 2u);

    // Closing destroys the first drawing's manager, so firstMap must not be used after this line.
    draxel_testing::closeDocument(first);
    EXPECT_EQ(reactor().managerCount(), 1u);
    // Compares with the pointer taken before the close: the second map is the same manager, not
    // one made anew.
    EXPECT_EQ(managerOf(kVp), secondMap);
    EXPECT_FALSE(KvGeoMapProviderRegistry::get()->hasProviders(firstDb));
    EXPECT_FALSE(reactor().isWatching(firstDb));
    EXPECT_TRUE(KvGeoMapProviderRegistry::get()->hasProviders(secondDb));
    EXPECT_TRUE(reactor().isWatching(secondDb));
    EXPECT_GT(tileTransients(), 0u);
}

// Switches drawings in the middle of a batch. Downloads go on for the inactive drawing, but their
// results are taken up only when it becomes active again.
TEST_F(ReactorTest, AnInactiveDrawingsMapsWaitUntilItIsActiveAgain) {
    locateAndView();
    KvApDocument* first = kvCurDoc();
    KvGeoMapManager* manager = switchOn(kVp);
    ASSERT_NE(manager, nullptr);
    draxel_testing::pump();
    ASSERT_GT(manager->pendingDownloads(), 0u);
    // The counter is attached while downloads are still pending, so the batch is open and its
    // closing can't be missed.
    auto batches = countBatches(manager);

    draxel_testing::newDocument(L"Second.dwg");
    EXPECT_FALSE(manager->isActive());
    // Its images arrive meanwhile and wait in its queue; its batch does not close.
    ASSERT_TRUE(pumpUntil([&] { return manager->pendingDownloads() == 0; }));
    EXPECT_GT(manager->queuedTileCount(), 0u);
    EXPECT_EQ(*batches, 0);

    // No pump follows the activation, so the checks below require the activation itself to empty
    // the queue and close the batch, once.
    ASSERT_EQ(kvDocManagerPtr()->activateDocument(first), Drxl::eOk);
    EXPECT_TRUE(manager->isActive());
    EXPECT_EQ(manager->queuedTileCount(), 0u);
    EXPECT_EQ(*batches, 1);
    EXPECT_GT(mapCoverage(kVp), 0.99);
}

// Splits the first viewport while the undo applies its record, and sets the new viewport's
// "GEOMAPMODE", as undoing a viewport's removal would bring it back with its map mode.
class SplitOnUndo : public RegisteredUndoHandler {
public:
    // The record carries no data of its own; it exists only so that the undo calls apply.
    void write(KvDbVrgFiler*, const void*) override {}
    // Runs inside the undo. The mode is set only if the split succeeded, and created stays 0 if
    // apply never ran or the split failed, which the tests check before using it.
    void apply(KvDbVrgFiler*, KvDbDatabase*) override {
        created = draxel_testing::splitViewport(kVp, true);
        if (created) setGeoMapMode(kAerial, viewportIdOf(draxel_testing::viewport(created)));
    }
    int created = 0;
};

TEST_F(ReactorTest, AViewportCreatedDuringAnUndoGetsItsMapOnceTheUndoIsOver) {
    locateAndView();
    KvGeoDocInfo* state = KvGeoDocInfo::get(kvCurDoc());
    KvDbObjectId backup;
    // The id is fetched before the undo group opens, so whatever this call does to the drawing is
    // not part of the step that is undone.
    state->backupObjectId(backup);
    SplitOnUndo handler;
    draxel_testing::beginUndoGroup();
    {
        KvDbObjectPointer<KvGeoBackupObject> object(backup, KvDb::kForWrite);
        ASSERT_TRUE(object);
        ASSERT_EQ(object->writePartialUndo(&handler, nullptr), Drxl::eOk);
    }
    draxel_testing::endUndoGroup();

    // Baseline for the posted tasks: the undo must add exactly one, the sync put off until it is
    // over.
    const size_t posted = draxel_testing::postedTaskCount();
    ASSERT_TRUE(draxel_testing::undo());
    ASSERT_GT(handler.created, 0);
    EXPECT_EQ(managerOf(handler.created), nullptr) << "not during the undo";
    EXPECT_EQ(draxel_testing::postedTaskCount(), posted + 1);
    // Runs the posted tasks without the idle pass that pump would add. The new map's countdown is
    // therefore still at 0 and can be checked below.
    draxel_testing::runPostedTasks();
    KvGeoMapManager* manager = managerOf(handler.created);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->mapType(), kAerial);
    EXPECT_EQ(reactor().pendingCountdown(manager), 0);
}

// Gets to the same waiting sync as the test above, then destroys the services instead of running
// it.
TEST_F(ReactorTest, ASyncPostedDuringAnUndoIsWithdrawnWithTheReactor) {
    locateAndView();
    SplitOnUndo handler;
    KvDbObjectId backup;
    KvGeoDocInfo::get(kvCurDoc())->backupObjectId(backup);
    draxel_testing::beginUndoGroup();
    {
        KvDbObjectPointer<KvGeoBackupObject> object(backup, KvDb::kForWrite);
        ASSERT_EQ(object->writePartialUndo(&handler, nullptr), Drxl::eOk);
    }
    draxel_testing::endUndoGroup();
    const size_t posted = draxel_testing::postedTaskCount();
    ASSERT_TRUE(draxel_testing::undo());
    ASSERT_EQ(draxel_testing::postedTaskCount(), posted + 1);
    // The module unloads before the task runs: its code must not be called afterwards.
    destroyLiveMapServices();
    EXPECT_EQ(draxel_testing::postedTaskCount(), posted);
    // Makes the services again, so that TearDown finds the state it normally takes apart.
    createLiveMapServices();
}

// Uses two viewports: one with a filled map, which entering the editor resets, and one whose mode
// is set while the editor is open. Leaving the editor must bring back the first and create the
// second.
TEST_F(ReactorTest, TheBlockEditorHoldsSyncsBackAndItsExitSyncsEveryVisibleViewport) {
    locateAndView();
    const int second = draxel_testing::splitViewport(kVp, true);
    KvGeoMapManager* manager = filledMap();
    ASSERT_NE(manager, nullptr);

    ASSERT_TRUE(draxel_testing::enterBlockEditor());
    EXPECT_TRUE(isBlockEditorActive());
    EXPECT_TRUE(manager->shownTiles().empty()) << "the current viewport's map is reset";
    EXPECT_TRUE(draxel_testing::transients(kVp).empty());
    // A countdown left pending would refill the map at an idle pass while the editor is still
    // open.
    EXPECT_FALSE(reactor().pendingCountdown(manager));
    // The mode is stored even though the sync is refused. The sync on exit reads it, which is why
    // the new manager below has type kRoad.
    setGeoMapMode(kRoad, idOf(second));
    reactor().syncViewport(idOf(second));
    EXPECT_EQ(managerOf(second), nullptr) << "no sync while the block editor is open";

    // Set aside, the editor holds nothing back.
    ASSERT_TRUE(draxel_testing::pauseBlockEditor());
    EXPECT_FALSE(isBlockEditorActive());
    ASSERT_TRUE(draxel_testing::resumeBlockEditor());
    EXPECT_TRUE(isBlockEditorActive());

    ASSERT_TRUE(draxel_testing::exitBlockEditor());
    EXPECT_FALSE(isBlockEditorActive());
    KvGeoMapManager* road = managerOf(second);
    ASSERT_NE(road, nullptr);
    EXPECT_EQ(road->mapType(), kRoad);
    EXPECT_EQ(reactor().pendingCountdown(road), 0);
    // The reset map comes back at once, not at the next view change.
    EXPECT_EQ(reactor().pendingCountdown(manager), 0);
    // Pending downloads alone would not do as a condition, since they are also 0 before the first
    // update; both maps must show tiles as well.
    ASSERT_TRUE(pumpUntil([&] {
        return !manager->shownTiles().empty() && !road->shownTiles().empty() && manager->pendingDownloads() == 0 &&
               road->pendingDownloads() == 0;
    }));
    draxel_testing::pump();
    EXPECT_GT(mapCoverage(kVp), 0.99);
    EXPECT_GT(mapCoverage(second), 0.99);
}

TEST_F(ReactorTest, InvalidatingAViewportRebuildsItsMapAndRecordsTheReset) {
    locateAndView();
    KvGeoMapManager* manager = filledMap();
    ASSERT_NE(manager, nullptr);
    // Keeps the addresses of the shown tiles, but only their number is used later. The rebuild may
    // free those tiles, so the pointers must not be followed.
    const std::set<const KvGiDrawable*> before = [&] {
        std::set<const KvGiDrawable*> tiles;
        for (const KvGeoTileHandle& t : manager->shownTiles()) tiles.insert(t.get());
        return tiles;
    }();

    // The undo group makes the invalidation a single step, so its records can be counted on their
    // own.
    draxel_testing::beginUndoGroup();
    ASSERT_TRUE(draxel_testing::invalidateViewport(kVp));
    draxel_testing::endUndoGroup();
    // Rebuilt at once: the same tiles, drawn again.
    EXPECT_EQ(manager->shownTiles().size(), before.size());
    EXPECT_EQ(tileTransients(), before.size());
    EXPECT_EQ(draxel_testing::recordsOfLastUndoStep(), 1u);
    EXPECT_EQ(backupObjectsOf(kvdbWorkingDatabase()), 1u);

    // A viewport without a map records its reset too.
    const int second = draxel_testing::splitViewport(kVp, true);
    draxel_testing::beginUndoGroup();
    ASSERT_TRUE(draxel_testing::invalidateViewport(second));
    draxel_testing::endUndoGroup();
    EXPECT_EQ(draxel_testing::recordsOfLastUndoStep(), 1u);
    // Still one: the second reset is recorded through the backup object the drawing already has.
    EXPECT_EQ(backupObjectsOf(kvdbWorkingDatabase()), 1u);
}

// Writes a record into memory and reads it back field by field, without a host or a drawing. This
// fixes the layout: one byte of state, a 32-bit count, then the ids.
TEST(LiveMapUndoRecord, TheStatesLowByteTheCountAndTheIdsInOrder) {
    KvDbVrgFiler::Record written;
    KvDbVrgFiler filer;
    filer.setWriteRecord(&written);
    KvGeoLiveMapUndoRecord record;
    // 0x101 doesn't fit in the single byte written; only its low byte 0x01 is kept, so 1 is read
    // back.
    record.state = 0x101;
    // The ids are neither sorted nor filtered: 7, null, 3 must come back in that order, with the
    // null id counted among the three.
    record.ids = {KvDbObjectId(nullptr, 7), KvDbObjectId(), KvDbObjectId(nullptr, 3)};
    LiveMapUndoHandler::instance().write(&filer, &record);
    filer.setReadRecord(&written, 0);
    uint8_t state = 0;
    int32_t count = 0;
    ASSERT_EQ(filer.readUInt8(&state), Drxl::eOk);
    ASSERT_EQ(filer.readInt32(&count), Drxl::eOk);
    EXPECT_EQ(state, 1);
    ASSERT_EQ(count, 3);
    for (const KvDbObjectId& expected : record.ids) {
        KvDbObjectId id;
        ASSERT_EQ(filer.readObjectId(&id), Drxl::eOk);
        EXPECT_EQ(id, expected);
    }
    // Reading past the last id fails, which shows that nothing was written after it.
    EXPECT_EQ(filer.readUInt8(&state), Drxl::eInvalidIndex);
}

// Saves three times: without a map, with one, and with one again. The number of backup objects
// goes 0, 1, 1, so a save adds the object only when a map is on and reuses it afterwards.
TEST_F(ReactorTest, SavingADrawingWithALiveMapGivesItItsBackupObject) {
    locateAndView();
    KvDbDatabase* db = kvdbWorkingDatabase();
    ASSERT_TRUE(draxel_testing::saveDocument(kvCurDoc()));
    EXPECT_EQ(backupObjectsOf(db), 0u) << "no live map, nothing added";
    ASSERT_NE(switchOn(kVp), nullptr);
    ASSERT_TRUE(draxel_testing::saveDocument(kvCurDoc()));
    EXPECT_EQ(backupObjectsOf(db), 1u);
    ASSERT_TRUE(draxel_testing::saveDocument(kvCurDoc()));
    EXPECT_EQ(backupObjectsOf(db), 1u);
}

}  // namespace
