// The in-place text editor: what the user answers and what the editor notes it was given.

#include <gtest/gtest.h>

#include "draxel/mtext_editor.h"
#include "draxel_testing/host_testing.h"
#include "draxel_testing/mtext_editor.h"

using draxel_testing::HostSession;

// Queued answers stand in for the user of the text editor and are used up in order, one per edit:
// a string accepts, nullopt cancels, and an empty queue cancels as well. The return value is 1, 0
// or -1 for accepted, cancelled and no text object, and the text object changes on acceptance
// alone. The host's record of the edits is then compared with what each call passed in.
TEST(HostTextEditor, TheUserAcceptsOrCancelsAndTheEditorNotesWhatItWasGiven) {
    HostSession host;
    KvDbMText text;
    text.setContents(L"old");
    text.setLocation(KvGePoint3d(3, 4, 0));
    IPESettings settings;
    settings.flags = 0x1000;
    settings.backgroundColor = 0x6767CB;
    draxel_testing::queueMTextAnswer(L"New label");
    draxel_testing::queueMTextAnswer(std::nullopt);
    EXPECT_EQ(kvEditMTextInteractive(&text, true, &settings), 1);
    EXPECT_EQ(text.contents(), L"New label");
    EXPECT_EQ(kvEditMTextInteractive(&text, true, &settings), 0);
    EXPECT_EQ(text.contents(), L"New label") << "cancelled: unchanged";
    EXPECT_EQ(kvEditMTextInteractive(&text, false, nullptr), 0) << "nothing queued: cancelled";
    EXPECT_EQ(kvEditMTextInteractive(nullptr, true, &settings), -1);

    const auto edits = draxel_testing::mtextEdits();
    // Four calls but three records: the one without a text object fails before an edit is noted.
    ASSERT_EQ(edits.size(), 3u);
    // The contents are noted as the editor opens, before the answer is applied: "old" for the
    // first edit, and "New label" for the second, which was cancelled.
    EXPECT_EQ(edits[0].contents, L"old");
    EXPECT_EQ(edits[0].location, KvGePoint3d(3, 4, 0));
    EXPECT_EQ(edits[0].settings.flags, 0x1000u);
    EXPECT_EQ(edits[0].settings.backgroundColor, 0x6767CBu);
    EXPECT_TRUE(edits[0].inPlace);
    EXPECT_EQ(edits[1].answer, 0);
    EXPECT_EQ(edits[1].contents, L"New label");
    EXPECT_NE(draxel_testing::transcript().find(L"[Text editor] New label"), KvString::npos);
}
