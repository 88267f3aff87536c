// The host's partial-undo stream: the filer's typed values, one group per command, undo last
// record first, redo from what undo recorded, and the records the host refuses to hand back.

#include <gtest/gtest.h>

#include <algorithm>

#include "draxel/documents.h"
#include "draxel/editor.h"
#include "draxel/undo.h"
#include "draxel_testing/host_testing.h"
#include "draxel_testing/undo.h"

using draxel_testing::HostSession;

namespace {

std::vector<KvString>* g_log = nullptr;

// Records "<name>=<value>" and writes the value negated, so redo can take the step back.
class Recorder : public KvDbObject {
public:
    explicit Recorder(KvString name) : m_name(std::move(name)) {}
    void writeStep(int32_t value) {
        KvDbVrgFiler* f = undoFiler();
        ASSERT_NE(f, nullptr);
        f->writeAddress(KvDbObject::desc());
        f->writeInt32(value);
    }
    Drxl::ErrorStatus applyPartialUndo(KvDbVrgFiler* filer, KvRxClass* cls) override {
        if (cls != KvDbObject::desc()) return KvDbObject::applyPartialUndo(filer, cls);
        int32_t v = 0;
        filer->readInt32(&v);
        if (g_log) g_log->push_back(m_name + L"=" + std::to_wstring(v));
        writeStep(-v);
        return Drxl::eOk;
    }

private:
    KvString m_name;
};

KvDbObjectId add(KvDbObject* obj) {
    KvDbObjectId id;
    kvdbWorkingDatabase()->addKvDbObject(id, obj);
    obj->close();
    return id;
}

void writeStep(KvDbObjectId id, int32_t value) {
    KvDbObjectPointer<Recorder> r(id, KvDb::kForWrite);
    r->writeStep(value);
}

KvDbObjectId g_a, g_b;
void twoStepsCommand() {
    writeStep(g_a, 1);
    writeStep(g_b, 2);
}

class UndoTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_log = &log;
        g_a = add(new Recorder(L"a"));
        g_b = add(new Recorder(L"b"));
    }
    void TearDown() override { g_log = nullptr; }
    HostSession host;
    std::vector<KvString> log;
};

}  // namespace

TEST_F(UndoTest, FilerReadsTypedValuesBackInOrder) {
    struct AllTypes : KvDbObject {
        KvRxClass* cls = nullptr;
        uint8_t u8 = 0;
        int16_t i16 = 0;
        int32_t wrong = 7;
        Drxl::ErrorStatus mismatch = Drxl::eOk, pastEnd = Drxl::eOk;
        int64_t i64 = 0;
        double d = 0;
        bool b = false;
        KvString s;
        KvDbObjectId id;
        KvGePoint3d p;
        Drxl::ErrorStatus applyPartialUndo(KvDbVrgFiler* f, KvRxClass* c) override {
            cls = c;
            f->readUInt8(&u8);
            mismatch = f->readInt32(&wrong);  // an int16 is next
            f->readInt16(&i16);
            f->readInt64(&i64);
            f->readDouble(&d);
            f->readBool(&b);
            f->readString(&s);
            f->readObjectId(&id);
            f->readPoint3d(&p);
            pastEnd = f->readUInt8(&u8);
            return Drxl::eOk;
        }
    };
    auto* obj = new AllTypes;
    KvDbObjectId objId = add(obj);
    draxel_testing::beginUndoGroup();
    {
        KvDbObjectPointer<KvDbObject> o(objId, KvDb::kForWrite);
        KvDbVrgFiler* f = o->undoFiler();
        ASSERT_NE(f, nullptr);
        f->writeAddress(KvDbDictionary::desc());
        f->writeUInt8(200);
        f->writeInt16(-3);
        f->writeInt64(1LL << 40);
        f->writeDouble(0.25);
        f->writeBool(true);
        f->writeString(L"caf\u00e9");
        f->writeObjectId(g_b);
        f->writePoint3d({1, 2, 3});
    }
    draxel_testing::endUndoGroup();
    EXPECT_EQ(draxel_testing::recordsOfLastUndoStep(), 1u);
    ASSERT_TRUE(draxel_testing::undo());
    EXPECT_EQ(obj->cls, KvDbDictionary::desc());
    EXPECT_EQ(obj->u8, 200);
    EXPECT_EQ(obj->mismatch, Drxl::eInvalidInput);
    EXPECT_EQ(obj->wrong, 7);
    EXPECT_EQ(obj->i16, -3);
    EXPECT_EQ(obj->i64, 1LL << 40);
    EXPECT_EQ(obj->d, 0.25);
    EXPECT_TRUE(obj->b);
    EXPECT_EQ(obj->s, L"caf\u00e9");
    EXPECT_EQ(obj->id, g_b);
    EXPECT_EQ(obj->p, KvGePoint3d(1, 2, 3));
    EXPECT_EQ(obj->pastEnd, Drxl::eInvalidIndex);
}

TEST_F(UndoTest, CommandIsOneStepUndoneLastRecordFirstAndRedoneForward) {
    ASSERT_EQ(KvEdCommandStack::get()->addCommand(L"T", L"TWOSTEPS", L"TWOSTEPS", KvCmd::kModal, &twoStepsCommand),
              Drxl::eOk);
    ASSERT_TRUE(kvedRunCommand(L"TWOSTEPS"));
    EXPECT_EQ(draxel_testing::undoSteps(), 1u);
    EXPECT_EQ(draxel_testing::recordsOfLastUndoStep(), 2u);

    ASSERT_TRUE(kvedRunCommand(L"UNDO"));
    EXPECT_EQ(log, (std::vector<KvString>{L"b=2", L"a=1"}));
    EXPECT_NE(draxel_testing::transcript().find(L"Undone: TWOSTEPS"), KvString::npos);
    EXPECT_EQ(draxel_testing::undoSteps(), 0u);  // UNDO itself is no step
    EXPECT_EQ(draxel_testing::redoSteps(), 1u);

    ASSERT_TRUE(kvedRunCommand(L"_REDO"));
    EXPECT_EQ(log, (std::vector<KvString>{L"b=2", L"a=1", L"a=-1", L"b=-2"}));
    // What redo recorded is undone again.
    ASSERT_TRUE(draxel_testing::undo());
    EXPECT_EQ(log.back(), L"a=1");
    EXPECT_EQ(log[log.size() - 2], L"b=2");

    // A new step ends what could be redone.
    ASSERT_TRUE(kvedRunCommand(L"TWOSTEPS"));
    EXPECT_EQ(draxel_testing::redoSteps(), 0u);
    ASSERT_TRUE(kvedRunCommand(L"UNDO"));
    ASSERT_TRUE(kvedRunCommand(L"UNDO"));
    EXPECT_NE(draxel_testing::transcript().find(L"Nothing to undo."), KvString::npos);
    KvEdCommandStack::get()->removeCmd(L"T", L"TWOSTEPS");
}

// Changes nothing: each run is an empty step, or none when it asks for that.
bool g_omitEmpty = false;
void unchangingCommand() {
    if (g_omitEmpty) kvedOmitEmptyUndoStep();
}
// Asks for an empty step to be left out, and records a step.
void omittingTwoStepsCommand() {
    kvedOmitEmptyUndoStep();
    twoStepsCommand();
}

TEST_F(UndoTest, ACommandMayLeaveOutItsStepWhenItRecordedNothing) {
    KvEdCommandStack* stack = KvEdCommandStack::get();
    ASSERT_EQ(stack->addCommand(L"T", L"UNCHANGING", L"UNCHANGING", KvCmd::kModal, &unchangingCommand), Drxl::eOk);
    ASSERT_EQ(stack->addCommand(L"T", L"TWOSTEPS", L"TWOSTEPS", KvCmd::kModal, &omittingTwoStepsCommand), Drxl::eOk);
    // Without asking, a command that changes nothing is still a step of its own.
    g_omitEmpty = false;
    ASSERT_TRUE(kvedRunCommand(L"UNCHANGING"));
    EXPECT_EQ(draxel_testing::undoSteps(), 1u);
    EXPECT_EQ(draxel_testing::recordsOfLastUndoStep(), 0u);

    // Asking does not drop a step that recorded something.
    ASSERT_TRUE(kvedRunCommand(L"TWOSTEPS"));
    EXPECT_EQ(draxel_testing::undoSteps(), 2u);
    EXPECT_EQ(draxel_testing::recordsOfLastUndoStep(), 2u);
    ASSERT_TRUE(kvedRunCommand(L"UNDO"));
    EXPECT_EQ(draxel_testing::redoSteps(), 1u);

    // Left out: neither a step to undo nor the end of what could be redone.
    g_omitEmpty = true;
    ASSERT_TRUE(kvedRunCommand(L"UNCHANGING"));
    EXPECT_EQ(draxel_testing::undoSteps(), 1u);
    EXPECT_EQ(draxel_testing::redoSteps(), 1u);
    ASSERT_TRUE(kvedRunCommand(L"REDO"));
    EXPECT_NE(draxel_testing::transcript().find(L"Redone: TWOSTEPS"), KvString::npos);
    EXPECT_EQ(draxel_testing::undoSteps(), 2u);

    // Outside a command there is no step to leave out.
    kvedOmitEmptyUndoStep();
    draxel_testing::beginUndoGroup();
    draxel_testing::endUndoGroup();
    EXPECT_EQ(draxel_testing::undoSteps(), 3u);
    stack->removeGroup(L"T");
}

TEST_F(UndoTest, NoFilerOutsideAGroupOrWithRecordingOff) {
    KvDbObjectPointer<Recorder> a(g_a, KvDb::kForWrite);
    EXPECT_EQ(a->undoFiler(), nullptr);
    Recorder loose(L"loose");
    draxel_testing::beginUndoGroup();
    EXPECT_EQ(loose.undoFiler(), nullptr);  // not in a database
    draxel_testing::setUndoRecording(false);
    EXPECT_EQ(a->undoFiler(), nullptr);
    draxel_testing::setUndoRecording(true);
    EXPECT_NE(a->undoFiler(), nullptr);
    draxel_testing::endUndoGroup();
    // An empty record is no record.
    EXPECT_EQ(draxel_testing::recordsOfLastUndoStep(), 0u);
}

TEST_F(UndoTest, ObjectIsOpenForUndoWhileItsRecordIsApplied) {
    struct Probe : KvDbObject {
        Drxl::ErrorStatus reopen = Drxl::eOk;
        KvDbObject* seen = nullptr;
        Drxl::ErrorStatus applyPartialUndo(KvDbVrgFiler*, KvRxClass*) override {
            reopen = kvdbOpenObject(seen, objectId(), KvDb::kForWrite);
            if (seen) seen->close();  // leaves it open for undo
            assertWriteEnabled(false, true);
            return Drxl::eOk;
        }
    };
    auto* probe = new Probe;
    KvDbObjectId id = add(probe);
    draxel_testing::beginUndoGroup();
    {
        KvDbObjectPointer<KvDbObject> p(id, KvDb::kForWrite);
        p->undoFiler()->writeAddress(KvDbObject::desc());
    }
    draxel_testing::endUndoGroup();
    ASSERT_TRUE(draxel_testing::undo());
    EXPECT_EQ(probe->reopen, Drxl::eWasOpenForUndo);
    EXPECT_EQ(probe->seen, probe);
    EXPECT_FALSE(probe->isWriteEnabled());  // the host closed it afterwards
}

TEST_F(UndoTest, RecordsWithoutARegisteredClassAreNotHandedBack) {
    draxel_testing::beginUndoGroup();
    {
        KvDbObjectPointer<Recorder> a(g_a, KvDb::kForWrite);
        int notAClass = 0;
        a->undoFiler()->writeAddress(&notAClass);
        a->undoFiler()->writeInt32(5);
    }
    {
        KvDbObjectPointer<Recorder> b(g_b, KvDb::kForWrite);
        b->undoFiler()->writeInt32(6);  // no class tag at all
    }
    draxel_testing::endUndoGroup();
    ASSERT_TRUE(draxel_testing::undo());
    EXPECT_TRUE(log.empty());
    auto ev = draxel_testing::events();
    EXPECT_EQ(std::count(ev.begin(), ev.end(), L"undo skips a record without a registered class"), 2);
}
