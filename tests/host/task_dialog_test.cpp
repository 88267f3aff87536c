// The host's task dialogs: loading by file and id, the answers a test chooses, and what the
// host records of each dialog shown.

#include <gtest/gtest.h>

#include "draxel/task_dialog.h"
#include "draxel_testing/host_testing.h"
#include "draxel_testing/task_dialogs.h"

using draxel_testing::HostSession;
namespace KvB = KvTaskDialogButton;

TEST(HostTaskDialog, LoadsOnlyKnownFilesAndIds) {
    HostSession host;
    MvTaskDialog d;
    // Remove loads from the right file in other tests, so only the file name is wrong here.
    EXPECT_FALSE(d.load(L"/Other;component/Dialogs.xaml", L"Mappix.Remove"));
    EXPECT_FALSE(d.load(KV_TASK_DIALOG_FILE, L"Mappix.Nothing"));
    EXPECT_FALSE(d.isLoaded());
    // With nothing loaded, showModal returns cancel at once and leaves no record.
    EXPECT_EQ(d.showModal(), KvB::kCancel);
    EXPECT_TRUE(draxel_testing::taskDialogs().empty());
    // The same object still loads after two failures.
    EXPECT_TRUE(d.load(KV_TASK_DIALOG_FILE, L"Mappix.InitialNotification"));
    EXPECT_EQ(d.hyperlinks().size(), 2u);
}

// Answers wait in a queue per id: InvalidKMLFile is shown first and gets its own answer, although
// the Remove answers were queued before it.
TEST(HostTaskDialog, AnswersQueuedPerIdThenTheDefault) {
    HostSession host;
    draxel_testing::queueTaskDialogAnswer(L"Mappix.Remove", KvB::kYes);
    // Refused when its turn comes, so the second Remove returns cancel. It is used up all the
    // same: the last show reaches the new default, kNo.
    draxel_testing::queueTaskDialogAnswer(L"Mappix.Remove", KvB::kOk);  // not one of its buttons
    draxel_testing::queueTaskDialogAnswer(L"Mappix.InvalidKMLFile", KvB::kOk);
    // Each call uses a new dialog, so nothing carries over between shows except what the host
    // keeps.
    auto show = [](const wchar_t* id) {
        MvTaskDialog d;
        d.load(KV_TASK_DIALOG_FILE, id);
        return d.showModal();
    };
    EXPECT_EQ(show(L"Mappix.InvalidKMLFile"), KvB::kOk);
    EXPECT_EQ(show(L"Mappix.Remove"), KvB::kYes);
    EXPECT_EQ(show(L"Mappix.Remove"), KvB::kCancel);
    EXPECT_EQ(show(L"Mappix.Remove"), KvB::kCancel);
    draxel_testing::setDefaultTaskDialogAnswer(KvB::kNo);
    EXPECT_EQ(show(L"Mappix.Remove"), KvB::kNo);

    std::vector<int> answers;
    for (auto& r : draxel_testing::taskDialogs()) answers.push_back(r.answer);
    // Records run in the order shown, across ids, and hold what showModal returned: the refused
    // kOk appears as kCancel.
    EXPECT_EQ(answers, (std::vector<int>{KvB::kOk, KvB::kYes, KvB::kCancel, KvB::kCancel, KvB::kNo}));
    EXPECT_EQ(draxel_testing::taskDialogs()[0].parent, kdsw_drxlMainWnd());
}

// Both answers serve a single showModal. The callback returns true for the first command, so the
// dialog stays open and takes the next answer; it returns false for the second, which closes it.
// Hence two clicks between one created and one destroyed notification.
TEST(HostTaskDialog, ACallbackCanKeepTheDialogOpenOnAButton) {
    HostSession host;
    draxel_testing::queueTaskDialogAnswer(L"Mappix.UnitMismatch", KvB::kFirstCommand);
    draxel_testing::queueTaskDialogAnswer(L"Mappix.UnitMismatch", KvB::kSecondCommand);
    MvTaskDialog d;
    ASSERT_TRUE(d.load(KV_TASK_DIALOG_FILE, L"Mappix.UnitMismatch"));
    std::vector<unsigned> codes;
    d.setCallback([&](KvWindowHandle, const KvTaskDialogNotification& n) {
        codes.push_back(n.code);
        return n.code == kTdnButtonClicked && n.button == KvB::kFirstCommand;
    });
    EXPECT_EQ(d.showModal(), KvB::kSecondCommand);
    EXPECT_EQ(codes, (std::vector<unsigned>{kTdnCreated, kTdnButtonClicked, kTdnButtonClicked, kTdnDestroyed}));
}

TEST(HostTaskDialog, AFreshHostForgetsAnswersAndRecords) {
    {
        HostSession host;
        // Queue and default are both set to yes, so either one surviving would turn the expected
        // cancel into kYes.
        draxel_testing::queueTaskDialogAnswer(L"Mappix.Remove", KvB::kYes);
        draxel_testing::setDefaultTaskDialogAnswer(KvB::kYes);
    }
    HostSession host;
    MvTaskDialog d;
    d.load(KV_TASK_DIALOG_FILE, L"Mappix.Remove");
    EXPECT_EQ(d.showModal(), KvB::kCancel);
}
