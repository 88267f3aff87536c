// Commands that begin and end in a document, the host's PLOT under a lock veto, and the
// states read around them: plot preview, undo in progress, live preview.

#include <gtest/gtest.h>

#include <vector>

#include "draxel/documents.h"
#include "draxel/editor.h"
#include "draxel/sysvars.h"
#include "draxel/undo.h"
#include "draxel_testing/commands.h"
#include "draxel_testing/host_testing.h"
#include "draxel_testing/undo.h"

using draxel_testing::CommandEnd;
using draxel_testing::HostSession;

namespace {

// Commands are run in a simulated host while two reactors write down, as short strings, the
// command events and lock changes they hear, so a test can compare a whole sequence at once. One
// reactor can also veto a lock, which is how a command is stopped before it does its work. Further
// tests begin and end commands by hand to see which state follows the current document, and check
// that undo and live preview report their state at the right moments. The reactors are locals
// registered by address, so each test removes them before they go out of scope.
struct CommandLog : KvEditorReactor {
    void commandWillStart(const wchar_t* n) override { log.push_back(KvString(L"start ") + n); }
    void commandEnded(const wchar_t* n) override { log.push_back(KvString(L"ended ") + n); }
    void commandCancelled(const wchar_t* n) override { log.push_back(KvString(L"cancelled ") + n); }
    void commandFailed(const wchar_t* n) override { log.push_back(KvString(L"failed ") + n); }
    std::vector<KvString> log;
};

// Notes the command of every lock change and vetoes the ones of one command.
struct LockWatcher : KvApDocManagerReactor {
    void documentLockModeWillChange(KvApDocument*, KvAp::DocLockMode, KvAp::DocLockMode, KvAp::DocLockMode,
                                    const wchar_t* cmd) override {
        log.push_back(KvString(L"will ") + cmd);
    }
    void documentLockModeChanged(KvApDocument*, KvAp::DocLockMode, KvAp::DocLockMode, KvAp::DocLockMode,
                                 const wchar_t* cmd) override {
        log.push_back(KvString(L"changed ") + cmd);
        // The veto is raised from inside the "changed" notification, so the log shows "changed"
        // before "vetoed". The test for an empty name matters: the unlock after a command comes
        // with an empty command name, which would otherwise equal an empty vetoing and be vetoed
        // too.
        if (!vetoing.empty() && vetoing == cmd) veto();
    }
    void documentLockModeChangeVetoed(KvApDocument*, const wchar_t* cmd) override {
        log.push_back(KvString(L"vetoed ") + cmd);
    }
    std::vector<KvString> log;
    // Global name of the command to veto, in the spelling the host reports (PLOT, not plot). Empty
    // vetoes nothing.
    KvString vetoing;
};

int16_t cmdActive() {
    KvResBuf v;
    kvedGetVar(L"CMDACTIVE", &v);
    return v.rint;
}

bool plotted() {
    // rfind with position 0 can match at the very start alone, so this is a prefix test: "plot "
    // counts at the beginning of an event, not in the middle of one.
    for (const KvString& e : draxel_testing::events())
        if (e.rfind(L"plot ", 0) == 0) return true;
    return false;
}

}  // namespace

TEST(HostCommandRun, ABegunCommandRunsInItsDocumentUntilItEndsAndReactorsHearHow) {
    const std::pair<CommandEnd, const wchar_t*> ends[] = {
        {CommandEnd::kEnded, L"ended"}, {CommandEnd::kCancelled, L"cancelled"}, {CommandEnd::kFailed, L"failed"}};
    // Each way of ending gets its own host and log, so the expected log holds exactly one start
    // and one end.
    for (auto [how, word] : ends) {
        SCOPED_TRACE(word);
        HostSession host;
        CommandLog r;
        KvEditor::get()->addReactor(&r);
        KvApDocument* doc = kvCurDoc();
        ASSERT_TRUE(draxel_testing::beginCommand(L"EXPORTPDF"));
        EXPECT_EQ(kvedGetCommandForDocument(doc), L"EXPORTPDF");
        // Masked with 1 because CMDACTIVE is a set of bits and just the command bit matters here.
        EXPECT_EQ(cmdActive() & 1, 1);
        EXPECT_EQ(doc->lockMode(), KvAp::kAutoWrite);
        EXPECT_FALSE(kvDocManagerPtr()->isApplicationContext());
        EXPECT_TRUE(draxel_testing::endCommand(how));
        EXPECT_FALSE(draxel_testing::endCommand(how)) << "none left";
        EXPECT_EQ(kvedGetCommandForDocument(doc), L"");
        EXPECT_EQ(cmdActive() & 1, 0);
        EXPECT_EQ(doc->lockMode(), KvAp::kNotLocked);
        EXPECT_EQ(r.log, (std::vector<KvString>{L"start EXPORTPDF", KvString(word) + L" EXPORTPDF"}));
        // r is declared after host and so destroyed before it; without this the host would be left
        // with a pointer to a dead reactor.
        KvEditor::get()->removeReactor(&r);
    }
}

TEST(HostCommandRun, PlotRunsUnlessALockVetoStopsItAndTheLockCarriesItsName) {
    HostSession host;
    CommandLog r;
    LockWatcher w;
    KvEditor::get()->addReactor(&r);
    kvDocManagerPtr()->addReactor(&w);
    w.vetoing = L"PLOT";
    // Typed in lower case, yet reactors and lock changes hear the name as PLOT, which is why
    // vetoing is spelled in capitals.
    EXPECT_FALSE(kvedRunCommand(L"plot"));
    EXPECT_FALSE(plotted());
    // The command has already started when the lock is refused, so reactors hear a start and then
    // a cancel, not silence.
    EXPECT_EQ(r.log, (std::vector<KvString>{L"start PLOT", L"cancelled PLOT"}));
    EXPECT_EQ(w.log, (std::vector<KvString>{L"will PLOT", L"changed PLOT", L"vetoed PLOT"}));
    EXPECT_EQ(kvCurDoc()->lockMode(), KvAp::kNotLocked);

    r.log.clear();
    w.log.clear();
    w.vetoing.clear();
    // The underscore form finds the same command, and the name reported to the reactors carries no
    // underscore.
    EXPECT_TRUE(kvedRunCommand(L"_PLOT"));
    EXPECT_TRUE(plotted());
    EXPECT_NE(draxel_testing::transcript().find(L"Plotted Drawing1.dwg."), KvString::npos);
    EXPECT_EQ(r.log, (std::vector<KvString>{L"start PLOT", L"ended PLOT"}));
    // The unlock shows up as a single "changed " with an empty name and no "will" before it. A
    // vetoed run logs no such line.
    EXPECT_EQ(w.log, (std::vector<KvString>{L"will PLOT", L"changed PLOT", L"changed "})) << "locked, then unlocked";

    // A begun command is vetoed the same way and leaves nothing running.
    w.vetoing = L"PUBLISH";
    // A begun command that is vetoed returns false and is not kept, so the endCommand that follows
    // finds nothing to end.
    EXPECT_FALSE(draxel_testing::beginCommand(L"PUBLISH"));
    EXPECT_FALSE(draxel_testing::endCommand());
    EXPECT_EQ(cmdActive() & 1, 0);
    kvDocManagerPtr()->removeReactor(&w);
    KvEditor::get()->removeReactor(&r);
}

TEST(HostCommandRun, ThePlotPreviewShowsWhilePreviewRunsInTheCurrentDocument) {
    HostSession host;
    KvApDocument* first = kvCurDoc();
    EXPECT_FALSE(kvedInPlotPreview());
    ASSERT_TRUE(draxel_testing::beginCommand(L"PREVIEW"));
    EXPECT_TRUE(kvedInPlotPreview());
    // Commands nest: ZOOM runs inside PREVIEW, and the preview still counts while it does. That
    // makes two commands to end below.
    ASSERT_TRUE(draxel_testing::beginCommand(L"ZOOM"));
    EXPECT_TRUE(kvedInPlotPreview()) << "a command inside the preview";
    draxel_testing::newDocument(L"Drawing2.dwg");
    EXPECT_FALSE(kvedInPlotPreview()) << "another drawing is current";
    // Both commands were begun in the first drawing, so it is made current again before they are
    // ended.
    kvDocManagerPtr()->activateDocument(first);
    draxel_testing::endCommand();
    draxel_testing::endCommand();
    EXPECT_FALSE(kvedInPlotPreview());
    // A command left running ends with its host.
    ASSERT_TRUE(draxel_testing::beginCommand(L"PREVIEW"));
}

TEST(HostCommandRun, ANewHostStartsWithNoCommandLeftRunning) {
    HostSession host;
    EXPECT_FALSE(kvedInPlotPreview());
    EXPECT_EQ(cmdActive() & 1, 0);
    EXPECT_TRUE(kvDocManagerPtr()->isApplicationContext());
}

namespace {

// Notes whether undo was in progress when its record came back.
class UndoProbe : public KvDbObject {
public:
    void writeStep() {
        // The step's content is just the class descriptor's address; the test needs a step to
        // exist, not data in it. ASSERT_NE returns from this function alone, so a missing filer
        // skips the write but does not stop the caller.
        KvDbVrgFiler* f = undoFiler();
        ASSERT_NE(f, nullptr);
        f->writeAddress(KvDbObject::desc());
    }
    Drxl::ErrorStatus applyPartialUndo(KvDbVrgFiler*, KvRxClass*) override {
        seen.push_back(isCurrentlyUndoing());
        // Writing a step while one is being applied gives the opposite direction something to
        // apply: undo records what redo later plays back. Without it, redo would not reach this
        // object and seen would hold one entry.
        writeStep();
        return Drxl::eOk;
    }
    std::vector<bool> seen;
};

}  // namespace

TEST(HostUndoState, UndoIsInProgressOnlyWhileAStepIsApplied) {
    HostSession host;
    auto* probe = new UndoProbe();
    KvDbObjectId id;
    kvdbWorkingDatabase()->addKvDbObject(id, probe);
    probe->close();
    draxel_testing::beginUndoGroup();
    {
        // The inner scope lets the pointer release the object before the undo group is closed and
        // undone.
        KvDbObjectPointer<UndoProbe> p(id, KvDb::kForWrite);
        p->writeStep();
        EXPECT_FALSE(isCurrentlyUndoing());
    }
    draxel_testing::endUndoGroup();
    ASSERT_TRUE(draxel_testing::undo());
    EXPECT_FALSE(isCurrentlyUndoing());
    ASSERT_TRUE(draxel_testing::redo());
    EXPECT_FALSE(isCurrentlyUndoing());
    // One entry from undo and one from redo. The direct writeStep above adds none, since only
    // applyPartialUndo notes the state.
    EXPECT_EQ(probe->seen, (std::vector<bool>{true, true}));
}

TEST(HostLivePreview, StartsOffInEveryHost) {
    {
        // The first host is gone before the second is made, so the switch turned on here has to
        // end with its host for the last check to hold.
        HostSession host;
        EXPECT_FALSE(kvedIsLivePreviewStarted());
        draxel_testing::setLivePreviewStarted(true);
        EXPECT_TRUE(kvedIsLivePreviewStarted());
    }
    HostSession host;
    EXPECT_FALSE(kvedIsLivePreviewStarted());
}
