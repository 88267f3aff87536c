// The backup object's undo records through the host: written into the command's undo step,
// handed back to their registered handler on undo and redo, and nothing else called back.

#include <gtest/gtest.h>

#include <algorithm>

#include "document/backup_object.h"
#include "draxel/documents.h"
#include "draxel/editor.h"
#include "draxel_testing/host_testing.h"
#include "draxel_testing/undo.h"
#include "util/runtime/runtime_classes.h"

using draxel_testing::HostOptions;
using draxel_testing::HostSession;

namespace {

KvRxObject* newBackupObject() { return new KvGeoBackupObject; }

// Applies a number and records its opposite, the way the module's handlers record the step
// that takes an undo back.
class FlipHandler : public RegisteredUndoHandler {
public:
    // The data pointer must lead to an int32_t. Its value goes into the record during the call, so
    // callers may pass the address of a local. apply has to read back the same single int32_t.
    void write(KvDbVrgFiler* filer, const void* data) override { filer->writeInt32(*static_cast<const int32_t*>(data)); }
    // Runs for undo and redo alike. Recording the opposite while a record is being applied is what
    // gives the reverse direction something to hand back.
    void apply(KvDbVrgFiler* filer, KvDbDatabase* db) override {
        int32_t v = 0;
        filer->readInt32(&v);
        applied.push_back(v);
        appliedTo = db;
        KvGeoBackupObject* obj = nullptr;
        openStatus = kvdbOpenObject(obj, backupId, KvDb::kForWrite);
        // The pointer decides here, not the status: during an undo the open reports
        // eWasOpenForUndo and still yields an object to write through.
        if (!obj) return;
        int32_t opposite = -v;
        obj->writePartialUndo(this, &opposite);
        obj->close();
    }
    KvDbObjectId backupId;
    std::vector<int32_t> applied;
    KvDbDatabase* appliedTo = nullptr;
    Drxl::ErrorStatus openStatus = Drxl::eOk;
};

class BackupObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The class has to be registered and the hierarchy built before an instance is created and
        // added to the database.
        registerGeoClass({L"KvGeoBackupObject", L"KvDbObject", 31, 83, 0x400, &newBackupObject, L"KvGeoBackupObject",
                          L"Mappix"});
        kvrxBuildClassHierarchy();
        auto* obj = new KvGeoBackupObject;
        kvdbWorkingDatabase()->addKvDbObject(backupId, obj);
        // The added object stays open until this call; left open, it could not be opened for write
        // by its id in the tests.
        obj->close();
        handler.backupId = backupId;
    }
    void TearDown() override { unregisterGeoClass(L"KvGeoBackupObject"); }

    // The smart pointer closes the object on return, so a following undo finds it closed. The
    // status does not tell whether a record was written: a null handler inside an undo group gives
    // eOk and no record.
    Drxl::ErrorStatus record(IUndoHandler* h, int32_t value) {
        KvDbObjectPointer<KvGeoBackupObject> obj(backupId, KvDb::kForWrite);
        return obj->writePartialUndo(h, &value);
    }

    // Declared first, so the host exists before the handler is constructed and is still there when
    // the handler is destroyed.
    HostSession host;
    KvDbObjectId backupId;
    FlipHandler handler;
};

// The command is a plain function without arguments, so the handler and the object id reach it
// through these two variables, which must be set before it runs.
FlipHandler* g_handler = nullptr;
KvDbObjectId g_backup;
void recordCommand() {
    int32_t v = 3;
    KvDbObjectPointer<KvGeoBackupObject> obj(g_backup, KvDb::kForWrite);
    obj->writePartialUndo(g_handler, &v);
}

}  // namespace

TEST_F(BackupObjectTest, UndoAndRedoHandTheRecordToItsHandler) {
    g_handler = &handler;
    g_backup = backupId;
    KvEdCommandStack::get()->addCommand(L"T", L"RECORDSTEP", L"RECORDSTEP", KvCmd::kModal, &recordCommand);
    ASSERT_TRUE(kvedRunCommand(L"RECORDSTEP"));
    ASSERT_EQ(draxel_testing::recordsOfLastUndoStep(), 1u);

    ASSERT_TRUE(kvedRunCommand(L"UNDO"));
    EXPECT_EQ(handler.applied, std::vector<int32_t>{3});
    EXPECT_EQ(handler.appliedTo, kvdbWorkingDatabase());
    // The object is already open for the undo; the handler writes through it.
    EXPECT_EQ(handler.openStatus, Drxl::eWasOpenForUndo);

    ASSERT_TRUE(kvedRunCommand(L"REDO"));
    // The redo delivers the -3 that the first undo recorded and records 3 in turn, which the next
    // undo delivers.
    EXPECT_EQ(handler.applied, (std::vector<int32_t>{3, -3}));
    ASSERT_TRUE(kvedRunCommand(L"UNDO"));
    EXPECT_EQ(handler.applied, (std::vector<int32_t>{3, -3, 3}));
    KvEdCommandStack::get()->removeCmd(L"T", L"RECORDSTEP");
}

TEST_F(BackupObjectTest, NothingIsWrittenWithoutAnUndoStepOrHandler) {
    EXPECT_EQ(record(&handler, 1), Drxl::eNotApplicable);
    draxel_testing::beginUndoGroup();
    EXPECT_EQ(record(nullptr, 1), Drxl::eOk);
    draxel_testing::endUndoGroup();
    EXPECT_EQ(draxel_testing::recordsOfLastUndoStep(), 0u);
}

TEST_F(BackupObjectTest, UnknownAndNullHandlerAddressesDoNothing) {
    // Derives from IUndoHandler directly, not from RegisteredUndoHandler, so its address gets into
    // the record but is not a registered one when the undo looks it up.
    struct Unregistered : IUndoHandler {
        void write(KvDbVrgFiler* f, const void*) override { f->writeInt32(9); }
        void apply(KvDbVrgFiler*, KvDbDatabase*) override { ++applied; }
        int applied = 0;
    } stranger;
    draxel_testing::beginUndoGroup();
    record(&stranger, 0);
    {
        // A record with a null handler address.
        KvDbObjectPointer<KvGeoBackupObject> obj(backupId, KvDb::kForWrite);
        obj->assertWriteEnabled(false, true);
        KvDbVrgFiler* f = obj->undoFiler();
        // A record starts with the class descriptor, then the handler address, then the handler's
        // own data. No data follows here, since there is no handler to read it.
        f->writeAddress(KvGeoBackupObject::desc());
        f->writeAddress(nullptr);
    }
    draxel_testing::endUndoGroup();
    // The stranger's record was written too: registration matters when a record is applied, not
    // when it is written.
    ASSERT_EQ(draxel_testing::recordsOfLastUndoStep(), 2u);
    ASSERT_TRUE(draxel_testing::undo());
    EXPECT_EQ(stranger.applied, 0);
    EXPECT_TRUE(handler.applied.empty());
}

TEST_F(BackupObjectTest, ARecordOfAnotherClassGoesToTheBaseClass) {
    draxel_testing::beginUndoGroup();
    {
        KvDbObjectPointer<KvGeoBackupObject> obj(backupId, KvDb::kForWrite);
        KvDbVrgFiler* f = obj->undoFiler();
        // With the base class named here, the record is not this class's to handle, so the handler
        // stays uncalled although its address is a registered one.
        f->writeAddress(KvDbObject::desc());
        f->writeAddress(static_cast<IUndoHandler*>(&handler));
        f->writeInt32(4);
    }
    draxel_testing::endUndoGroup();
    // Drops the events logged so far, so that the message looked for below can come from the undo
    // alone.
    draxel_testing::clearEvents();
    ASSERT_TRUE(draxel_testing::undo());
    EXPECT_TRUE(handler.applied.empty());
    auto ev = draxel_testing::events();
    EXPECT_NE(std::find(ev.begin(), ev.end(), L"applyPartialUndo KvDbObject not handled"), ev.end());
}

// Does without the fixture, which registers the class itself; here the registration has to come
// from loading the module.
TEST(BackupObjectClass, TheModuleRegistersItWithItsPseudoConstructor) {
    HostOptions o;
    o.moduleFolder = MAPPIX_BIN_DIR;
    HostSession host(o);
    ASSERT_TRUE(kvrxLoadModule(L"Mappix.pgx", false));
    auto* cls = static_cast<KvRxClass*>(kvrxClassDictionary()->at(L"KvGeoBackupObject"));
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->myParent(), KvDbObject::desc());
    EXPECT_EQ(cls->proxyFlags(), 0x400);
    // The object made here is not added to a database, so the test owns it and deletes it.
    KvRxObject* made = cls->create();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->isA(), cls);
    EXPECT_NE(dynamic_cast<KvDbObject*>(made), nullptr);
    delete made;
}
