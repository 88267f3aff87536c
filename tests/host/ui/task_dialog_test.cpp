// The host's task dialogs: loading by file and id from a module's resource library, the
// answers a test chooses, and what the host records of each dialog shown. The module's
// resource library stands for any module's.

#include <gtest/gtest.h>

#include "draxel/task_dialog.h"
#include "draxel_testing/host_testing.h"
#include "draxel_testing/task_dialogs.h"
#include "support/module_resources.h"

using draxel_testing::HostSession;
namespace KvB = KvTaskDialogButton;

namespace {

// Supplies the resource library from which the tests load task dialogs by file and id. A loaded
// MvTaskDialog is then shown, and showModal takes its result from the answers queued for that id
// or, when none is left, from the default. Definitions, answers and records belong to the host
// session, so a test that needs a clean start opens a new HostSession.
void* moduleLibrary() {
    void* library = mappix_test::moduleResourceLibrary();
    EXPECT_NE(library, nullptr);
    return library;
}

// Loads from the module's resource library, as the module does.
bool load(MvTaskDialog& d, const KvString& file, const KvString& id) { return d.load(moduleLibrary(), file, id); }

}  // namespace

TEST(HostTaskDialog, LoadsOnlyKnownFilesAndIds) {
    HostSession host;
    MvTaskDialog d;
    EXPECT_FALSE(load(d, L"/Other;component/Dialogs.xaml", L"Mappix.Remove"));
    EXPECT_FALSE(load(d, KV_TASK_DIALOG_FILE, L"Mappix.Nothing"));
    EXPECT_FALSE(d.isLoaded());
    // Showing a dialog that holds no definition cancels at once and leaves no record.
    EXPECT_EQ(d.showModal(), KvB::kCancel);
    EXPECT_TRUE(draxel_testing::taskDialogs().empty());
    EXPECT_TRUE(load(d, KV_TASK_DIALOG_FILE, L"Mappix.InitialNotification"));
    EXPECT_EQ(d.hyperlinks().size(), 2u);
}

// The host holds no module's dialogs: they come from the library the module hands over, and
// what a test adds or removes stands in front of it until the host starts afresh.
TEST(HostTaskDialog, AModulesDialogsComeFromItsResourceLibrary) {
    {
        HostSession host;
        MvTaskDialog d;
        // Without a library, or with a null one, the id is unknown: the host has no definition of
        // its own for it.
        EXPECT_FALSE(d.load(KV_TASK_DIALOG_FILE, L"Mappix.Remove"));
        EXPECT_FALSE(d.load(nullptr, KV_TASK_DIALOG_FILE, L"Mappix.Remove"));
        ASSERT_TRUE(load(d, KV_TASK_DIALOG_FILE, L"Mappix.Remove"));
        EXPECT_EQ(d.definition().id, L"Mappix.Remove");
        EXPECT_EQ(d.definition().title, L"Remove Geographic Location");
        ASSERT_EQ(d.definition().buttons.size(), 2u);
        EXPECT_EQ(d.definition().buttons[0].id, KvB::kYes);
        EXPECT_EQ(d.definition().buttons[1].text, L"No");

        draxel_testing::addTaskDialogDefinition(KV_TASK_DIALOG_FILE,
                                                {L"Mappix.Remove", L"Replaced", L"", L"", L"", {{KvB::kOk, L"OK"}}});
        ASSERT_TRUE(load(d, KV_TASK_DIALOG_FILE, L"Mappix.Remove"));
        EXPECT_EQ(d.definition().title, L"Replaced");
        draxel_testing::removeTaskDialogDefinition(KV_TASK_DIALOG_FILE, L"Mappix.Remove");
        // Removal does not bring the library's definition back into view; it hides that one too.
        // The failed load also drops the "Replaced" definition that d held until now.
        EXPECT_FALSE(load(d, KV_TASK_DIALOG_FILE, L"Mappix.Remove"));
        EXPECT_FALSE(d.isLoaded());
        EXPECT_TRUE(load(d, KV_TASK_DIALOG_FILE, L"Mappix.ReorientMarker"));
    }
    HostSession host;
    MvTaskDialog d;
    // The same id loads from the library again, as the earlier session took both the replacement
    // and the removal with it.
    ASSERT_TRUE(load(d, KV_TASK_DIALOG_FILE, L"Mappix.Remove"));
    EXPECT_EQ(d.definition().title, L"Remove Geographic Location");
}

TEST(HostTaskDialog, AnswersQueuedPerIdThenTheDefault) {
    HostSession host;
    draxel_testing::queueTaskDialogAnswer(L"Mappix.Remove", KvB::kYes);
    draxel_testing::queueTaskDialogAnswer(L"Mappix.Remove", KvB::kOk);  // not one of its buttons
    draxel_testing::queueTaskDialogAnswer(L"Mappix.InvalidKMLFile", KvB::kOk);
    // Uses a new dialog for each call, so what carries over between calls is the host's queue and
    // default alone.
    auto show = [](const wchar_t* id) {
        MvTaskDialog d;
        load(d, KV_TASK_DIALOG_FILE, id);
        return d.showModal();
    };
    // Queued last but asked first: each id has its own queue, so the answers for the other dialog
    // do not stand in the way.
    EXPECT_EQ(show(L"Mappix.InvalidKMLFile"), KvB::kOk);
    EXPECT_EQ(show(L"Mappix.Remove"), KvB::kYes);
    // OK is no button of this dialog, so the answer is used up and turns into Cancel. The next
    // call finds the queue empty and gets the default, which is Cancel until set otherwise.
    EXPECT_EQ(show(L"Mappix.Remove"), KvB::kCancel);
    EXPECT_EQ(show(L"Mappix.Remove"), KvB::kCancel);
    draxel_testing::setDefaultTaskDialogAnswer(KvB::kNo);
    EXPECT_EQ(show(L"Mappix.Remove"), KvB::kNo);

    std::vector<int> answers;
    for (auto& r : draxel_testing::taskDialogs()) answers.push_back(r.answer);
    EXPECT_EQ(answers, (std::vector<int>{KvB::kOk, KvB::kYes, KvB::kCancel, KvB::kCancel, KvB::kNo}));
    EXPECT_EQ(draxel_testing::taskDialogs()[0].parent, kdsw_drxlMainWnd());
}

TEST(HostTaskDialog, ACallbackCanKeepTheDialogOpenOnAButton) {
    HostSession host;
    draxel_testing::queueTaskDialogAnswer(L"Mappix.UnitMismatch", KvB::kFirstCommand);
    draxel_testing::queueTaskDialogAnswer(L"Mappix.UnitMismatch", KvB::kSecondCommand);
    MvTaskDialog d;
    ASSERT_TRUE(load(d, KV_TASK_DIALOG_FILE, L"Mappix.UnitMismatch"));
    std::vector<unsigned> codes;
    // Returning true for a click keeps the dialog open, and the next queued answer is then tried.
    // Here the first command is held back and the second closes the dialog.
    d.setCallback([&](KvWindowHandle, const KvTaskDialogNotification& n) {
        codes.push_back(n.code);
        return n.code == kTdnButtonClicked && n.button == KvB::kFirstCommand;
    });
    EXPECT_EQ(d.showModal(), KvB::kSecondCommand);
    // Two clicks but one creation and one destruction: the dialog stayed up in between and was not
    // shown again.
    EXPECT_EQ(codes, (std::vector<unsigned>{kTdnCreated, kTdnButtonClicked, kTdnButtonClicked, kTdnDestroyed}));
}

TEST(HostTaskDialog, AFreshHostForgetsAnswersAndRecords) {
    {
        HostSession host;
        draxel_testing::queueTaskDialogAnswer(L"Mappix.Remove", KvB::kYes);
        // Yes is a real button of the dialog shown below, so either a leftover queued answer or a
        // leftover default would show up as Yes in place of Cancel.
        draxel_testing::setDefaultTaskDialogAnswer(KvB::kYes);
    }
    HostSession host;
    MvTaskDialog d;
    load(d, KV_TASK_DIALOG_FILE, L"Mappix.Remove");
    EXPECT_EQ(d.showModal(), KvB::kCancel);
}
