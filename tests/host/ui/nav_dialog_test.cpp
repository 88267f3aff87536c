// The host's file-navigation dialog: answered from the testing API, recorded as shown.

#include <gtest/gtest.h>

#include "draxel/nav_dialog.h"
#include "draxel_testing/file_dialogs.h"
#include "draxel_testing/host_testing.h"

using draxel_testing::FileDialogAnswer;
using draxel_testing::HostSession;

namespace {

// Opens the host's file dialog repeatedly and compares the outcome with answers prepared through
// the testing API. A queued answer is used first, then the handler if one is set, and with neither
// the dialog cancels. open gathers the result, the chosen paths and the filter index into one
// Opened, while the host keeps its own record of each dialog shown.
struct Opened {
    int result;
    KvUiNavDataArray data;
    int filter;
};

Opened open(KvUiNavFilterArray filters, KvWindowHandle parent = nullptr) {
    // Starts with a stale entry so that a cancelled dialog is seen to empty the list, not merely
    // leave it alone.
    KvUiNavDataArray data = {L"left over"};
    CKvUiNavDialog dialog(data, filters, 0, parent);
    dialog.setDialogCaption(L"Open a map ");
    dialog.setPreviewPresent(false);
    dialog.setMultiSelectAllowed(false);
    const int result = dialog.doModal();
    return {result, data, dialog.selectedFilterIndex()};
}

const KvUiNavFilterArray kFilters = {{L"*.kml", L"Kml"}, {L"*.kmz", L"Kmz"}};

}  // namespace

TEST(NavDialog, AnswersTheQueuedChoicesInOrderThenCancels) {
    HostSession host;
    draxel_testing::queueFileDialogAnswer({true, L"/maps/site.kmz", 0});  // the filter the user chose
    draxel_testing::queueFileDialogAnswer({true, L"/maps/SITE.KMZ", -1});  // the filter that lists it
    draxel_testing::queueFileDialogAnswer({true, L"/maps/site.txt", -1});  // none lists it: the first
    draxel_testing::queueFileDialogAnswer({false, L"", -1});
    draxel_testing::queueFileDialogAnswer({true, L"/maps/site.kml", 2});  // no such filter
    struct Expected {
        int result;
        KvUiNavDataArray data;
        int filter;
    };
    // Six rows for five queued answers. The fifth names filter 2 where only 0 and 1 exist, so it
    // cancels although it was queued as accepted.
    const Expected expected[] = {{KvUiNav::kOk, {L"/maps/site.kmz"}, 0},
                                 {KvUiNav::kOk, {L"/maps/SITE.KMZ"}, 1},
                                 {KvUiNav::kOk, {L"/maps/site.txt"}, 0},
                                 {KvUiNav::kCancel, {}, 0},
                                 {KvUiNav::kCancel, {}, 0},
                                 {KvUiNav::kCancel, {}, 0}};  // nothing queued, no handler
    for (const Expected& e : expected) {
        const Opened o = open(kFilters);
        EXPECT_EQ(o.result, e.result);
        EXPECT_EQ(o.data, e.data);
        EXPECT_EQ(o.filter, e.filter);
    }
    const auto shown = draxel_testing::fileDialogs();
    ASSERT_EQ(shown.size(), 6u);
    EXPECT_EQ(shown[0].caption, L"Open a map ");
    ASSERT_EQ(shown[0].filters.size(), 2u);
    EXPECT_EQ(shown[0].filters[1].pattern, L"*.kmz");
    EXPECT_EQ(shown[0].filters[1].description, L"Kmz");
    // open passed a null parent, and the record shows the main window in its place.
    EXPECT_EQ(shown[0].parent, kdsw_drxlMainWnd());
    EXPECT_FALSE(shown[0].previewPresent);
    // open does not set this or the OK-button menu, so both show what a dialog starts with.
    EXPECT_TRUE(shown[0].previewVisible);
    EXPECT_FALSE(shown[0].multiSelect);
    EXPECT_TRUE(shown[0].okButtonMenu);
    EXPECT_TRUE(shown[1].ok);
    EXPECT_EQ(shown[1].filterIndex, 1);
    EXPECT_FALSE(shown[4].ok);
}

TEST(NavDialog, TheHandlerAnswersWhatNothingQueuedAndSeesTheDialog) {
    HostSession host;
    // Only the address matters: it serves as a window handle to recognise in the record.
    int parent = 0;
    std::vector<KvString> captions;
    // The lambda holds references to locals that go before host does; the handler set at the end
    // of the test replaces it in time.
    draxel_testing::setFileDialogHandler([&](const draxel_testing::FileDialogRecord& shown) {
        captions.push_back(shown.caption);
        EXPECT_EQ(shown.parent, &parent);
        return std::optional<FileDialogAnswer>(FileDialogAnswer{true, L"/maps/a.kml;b.kmz", -1});
    });
    draxel_testing::queueFileDialogAnswer({true, L"/queued.kml", -1});
    EXPECT_EQ(open(kFilters, &parent).data, KvUiNavDataArray{L"/queued.kml"});
    // One filter may list several patterns split by semicolons, but a semicolon in the chosen path
    // does not split it: the data holds one entry.
    const Opened fromHandler = open({{L"*.txt;*.KMZ", L"Several"}}, &parent);
    EXPECT_EQ(fromHandler.result, KvUiNav::kOk);
    EXPECT_EQ(fromHandler.data, KvUiNavDataArray{L"/maps/a.kml;b.kmz"});
    // A single caption shows that the handler was not asked while a queued answer was there.
    EXPECT_EQ(captions, std::vector<KvString>{L"Open a map "});
    draxel_testing::setFileDialogHandler([](const draxel_testing::FileDialogRecord&) { return std::nullopt; });
    EXPECT_EQ(open(kFilters).result, KvUiNav::kCancel);
}

TEST(NavDialog, AStoppedHostForgetsAnswersAndDialogs) {
    {
        HostSession host;
        draxel_testing::queueFileDialogAnswer({true, L"/a.kml", -1});
        open(kFilters);
        // The first answer was used by open, which left a record; this one stays pending, so the
        // new session has both kinds of state to forget.
        draxel_testing::queueFileDialogAnswer({true, L"/b.kml", -1});
    }
    HostSession host;
    EXPECT_EQ(draxel_testing::pendingFileDialogAnswers(), 0u);
    EXPECT_TRUE(draxel_testing::fileDialogs().empty());
}
