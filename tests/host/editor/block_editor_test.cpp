// The block editor of "KvOstrel.pgx": its reactors, its states and "BLOCKEDITOR".

#include <gtest/gtest.h>

#include <vector>

#include "draxel/block_editor.h"
#include "draxel/editor.h"
#include "draxel/sysvars.h"
#include "draxel_testing/block_editor.h"
#include "draxel_testing/host_testing.h"

using draxel_testing::HostSession;

namespace {

// Drives the block editor through its states and compares what three observers see: the
// block-editor reactor, the system-variable watcher and the variable itself. The module has to be
// loaded before a reactor can be added or the editor entered. The second test unloads the module
// while the editor is open and checks what goes with it.
int16_t blockEditorVariable() {
    KvResBuf v;
    kvedGetVar(L"BLOCKEDITOR", &v);
    return v.rint;
}

// Notes each notification with the value "BLOCKEDITOR" has when it comes.
struct Reactor : KvAeEditReactor {
    void blockEditorEntered() override { note(L"entered"); }
    void blockEditorPaused() override { note(L"paused"); }
    void blockEditorResumed() override { note(L"resumed"); }
    void blockEditorExited() override { note(L"exited"); }
    // The editor asks this before it exits; false keeps it open.
    bool blockEditorMayExit() override { return mayExit; }
    // The variable is read inside the notification, so the log shows that it already has its new
    // value when reactors are told.
    void note(const wchar_t* what) { log.push_back(KvString(what) + L" " + std::to_wstring(blockEditorVariable())); }
    std::vector<KvString> log;
    bool mayExit = true;
};

struct VariableWatcher : KvEditorReactor {
    void sysVarChanged(const wchar_t* name, bool) override {
        if (KvString(name) == L"BLOCKEDITOR") ++changes;
    }
    int changes = 0;
};

}  // namespace

TEST(HostBlockEditor, ReactorsHearEachStepAndTheVariableFollows) {
    HostSession host;
    Reactor r;
    VariableWatcher w;
    KvEditor::get()->addReactor(&w);
    EXPECT_FALSE(addAeAeEditReactor(&r)) << "without the block-editor module";
    EXPECT_FALSE(draxel_testing::enterBlockEditor());
    ASSERT_TRUE(kvrxLoadModule(L"KvOstrel.pgx", false));
    ASSERT_TRUE(addAeAeEditReactor(&r));

    EXPECT_FALSE(draxel_testing::exitBlockEditor()) << "not open";
    EXPECT_FALSE(draxel_testing::pauseBlockEditor());
    EXPECT_TRUE(draxel_testing::enterBlockEditor());
    EXPECT_FALSE(draxel_testing::enterBlockEditor()) << "already open";
    EXPECT_FALSE(draxel_testing::resumeBlockEditor()) << "not set aside";
    EXPECT_TRUE(draxel_testing::pauseBlockEditor());
    EXPECT_TRUE(draxel_testing::resumeBlockEditor());
    // A refused exit changes nothing: the variable stays 1 and the log gains no line.
    r.mayExit = false;
    EXPECT_FALSE(draxel_testing::exitBlockEditor()) << "a reactor keeps it open";
    EXPECT_EQ(blockEditorVariable(), 1);
    r.mayExit = true;
    EXPECT_TRUE(draxel_testing::exitBlockEditor());
    EXPECT_EQ(r.log, (std::vector<KvString>{L"entered 1", L"paused 0", L"resumed 1", L"exited 0"}));
    // Each of the four successful steps flips the variable once, 1, 0, 1, 0; the refused calls add
    // no change.
    EXPECT_EQ(w.changes, 4);

    EXPECT_TRUE(removeAeAeEditReactor(&r));
    EXPECT_FALSE(removeAeAeEditReactor(&r));
    EXPECT_TRUE(draxel_testing::enterBlockEditor());
    EXPECT_EQ(r.log.size(), 4u) << "a detached reactor hears nothing";
    // The watcher is declared after the host and so destroyed before it, which is why it is
    // detached here.
    KvEditor::get()->removeReactor(&w);
}

namespace {
int g_runs = 0;
void countingCommand() { ++g_runs; }
}  // namespace

TEST(HostBlockEditor, UnloadingTheModuleClosesTheEditorAndDropsItsReactors) {
    HostSession host;
    Reactor r;
    ASSERT_TRUE(kvrxLoadModule(L"KvOstrel.pgx", false));
    addAeAeEditReactor(&r);
    // The flag kNoBlockEditor makes the host refuse this command while the editor is open, and
    // unloading the module lifts that.
    KvEdCommandStack::get()->addCommand(L"TEST", L"NOBE", nullptr, KvCmd::kNoBlockEditor, countingCommand);
    g_runs = 0;
    ASSERT_TRUE(draxel_testing::enterBlockEditor());
    EXPECT_FALSE(kvedRunCommand(L"NOBE")) << "refused in the block editor";
    ASSERT_TRUE(kvrxUnloadModule(L"KvOstrel.pgx", false));
    EXPECT_EQ(blockEditorVariable(), 0);
    EXPECT_EQ(draxel_testing::blockEditorReactorCount(), 0u);
    EXPECT_TRUE(kvedRunCommand(L"NOBE"));
    // One run, not two: the refused call never reached the function.
    EXPECT_EQ(g_runs, 1);
    ASSERT_TRUE(kvrxLoadModule(L"KvOstrel.pgx", false));
    EXPECT_TRUE(draxel_testing::enterBlockEditor());
    // The reactor heard neither an exit during the unload nor the second entry. After a reload it
    // would have to be added again.
    EXPECT_EQ(r.log, (std::vector<KvString>{L"entered 1"})) << "the reactor went with the module";
}
