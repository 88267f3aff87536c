// The module's task dialogs: each of its dialogs loads from the host's file as the module's
// resource library holds it and answers the buttons its callers test; a missing dialog
// answers 2.

#include <gtest/gtest.h>

#include "draxel_testing/host_testing.h"
#include "draxel_testing/task_dialogs.h"
#include "support/module_resources.h"
#include "util/host/task_dialogs.h"

using draxel_testing::HostSession;
namespace KvB = KvTaskDialogButton;

// Drives showTaskDialog end to end against the simulated host. A test opens a HostSession, makes
// dialog definitions available from the module's resources or by adding one, and queues the button
// the next showing is to answer. It then compares the value returned with the host's record of
// shown dialogs. Definitions must be in place before the call, since an id without one is answered
// with kCancel and leaves no record.
TEST(ShowTaskDialog, EachModuleDialogAnswersTheButtonsItsCallersTest) {
    HostSession host;
    ASSERT_TRUE(mappix_test::useModuleResources());
    struct Case {
        const wchar_t* id;
        std::vector<int> answers;
    };
    const Case cases[] = {
        {L"Mappix.Remove", {KvB::kYes, KvB::kNo}},
        {L"Mappix.ReorientMarker", {KvB::kFirstCommand}},
        {L"Mappix.PlotLiveMapWarning", {KvB::kOk}},
        {L"Mappix.UnitMismatch", {KvB::kFirstCommand, KvB::kSecondCommand}},
        {L"Mappix.InvalidKMLFile", {KvB::kOk}},
        {L"Mappix.MultipleLocationsFound", {KvB::kOk}},
        {L"Mappix.OptimizeGeomapImage", {KvB::kFirstCommand, KvB::kSecondCommand}},
        {L"Mappix.InitialNotification", {KvB::kYes, KvB::kNo}},
    };
    // An answer is queued for one showing and used up by it, so the extra call after the inner
    // loop finds nothing queued and gets kCancel.
    for (const Case& c : cases) {
        for (int answer : c.answers) {
            draxel_testing::queueTaskDialogAnswer(c.id, answer);
            EXPECT_EQ(showTaskDialog(c.id), answer) << c.id;
        }
        // Nothing chosen: the cautious answer.
        EXPECT_EQ(showTaskDialog(c.id), KvB::kCancel) << c.id;
    }
    auto shown = draxel_testing::taskDialogs();
    ASSERT_FALSE(shown.empty());
    // The record keeps the order of showing, so its front is the first case's dialog. It was
    // called without an owner, and the host's main window became its parent.
    EXPECT_EQ(shown.front().id, L"Mappix.Remove");
    EXPECT_FALSE(shown.front().mainInstruction.empty());
    EXPECT_EQ(shown.front().parent, kdsw_drxlMainWnd());
}

TEST(ShowTaskDialog, MissingOrAbsentIdAnswersCancelAndShowsNothing) {
    HostSession host;
    ASSERT_TRUE(mappix_test::useModuleResources());
    // With kOk as the default, a dialog that did open would answer kOk. Getting kCancel therefore
    // proves that the id was refused before anything was shown.
    draxel_testing::setDefaultTaskDialogAnswer(KvB::kOk);
    EXPECT_EQ(showTaskDialog(nullptr), KvB::kCancel);
    EXPECT_EQ(showTaskDialog(L""), KvB::kCancel);
    EXPECT_EQ(showTaskDialog(L"Mappix.NoSuchDialog"), KvB::kCancel);
    EXPECT_TRUE(draxel_testing::taskDialogs().empty());
}

TEST(ShowTaskDialog, SubstitutionOwnerAndCallbackReachTheDialog) {
    HostSession host;
    draxel_testing::addTaskDialogDefinition(
        KV_TASK_DIALOG_FILE, {L"Mappix.Test", L"About %NAME%", L"Open %NAME%?",
                              L"See <a href=\"https://maps.example/%NAME%\">the page</a>.", L"",
                              {{KvB::kYes, L"Open %NAME%"}, {KvB::kNo, L"No"}}});
    draxel_testing::queueTaskDialogAnswer(L"Mappix.Test", draxel_testing::TaskDialogAnswer{KvB::kYes, {0}});
    int owner = 0;
    std::vector<KvString> links;
    TASKDIALOG_KEYVALUE sub{L"%NAME%", L"Dublin"};
    int answer = showTaskDialog(L"Mappix.Test", &sub, &owner, [&](KvWindowHandle, const KvTaskDialogNotification& n) {
        if (n.code == kTdnHyperlinkClicked) links.push_back(n.link);
        return false;
    });
    EXPECT_EQ(answer, KvB::kYes);
    // The dialog's link text holds %NAME% inside the href, so this shows that the substitution
    // reaches the address handed to the callback as well as the visible text.
    EXPECT_EQ(links, std::vector<KvString>{L"https://maps.example/Dublin"});
    auto shown = draxel_testing::taskDialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, L"About Dublin");
    EXPECT_EQ(shown[0].mainInstruction, L"Open Dublin?");
    EXPECT_EQ(shown[0].parent, static_cast<KvWindowHandle>(&owner));
}
