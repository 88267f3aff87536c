// Multi-line text, the position marker's label and open modes, and the in-place text editor.

#include <gtest/gtest.h>

#include <memory>

#include "draxel/geo_marker.h"
#include "draxel/mtext_editor.h"
#include "draxel_testing/host_testing.h"
#include "draxel_testing/mtext_editor.h"

using draxel_testing::HostSession;

namespace {

// Only the block table record is closed on return. The marker stays open, so the caller can go on
// using its pointer and has to close it.
KvDbObjectId appendMarker(KvDbGeoPositionMarker* marker) {
    KvDbObjectPointer<KvDbBlockTableRecord> space(kvdbWorkingDatabase()->modelSpaceId(), KvDb::kForWrite);
    KvDbObjectId id;
    space->appendKvDbEntity(id, marker);
    return id;
}

}  // namespace

TEST(HostPositionMarker, TheLabelIsKeptAsACopyAndHandedOutAsOne) {
    HostSession host;
    auto* marker = new KvDbGeoPositionMarker(KvGePoint3d(1, 2, 0), 4, 2);
    const KvDbObjectId id = appendMarker(marker);
    EXPECT_TRUE(marker->isNewObject());
    EXPECT_EQ(marker->radius(), 4);
    EXPECT_EQ(marker->labelGap(), 2);
    EXPECT_EQ(marker->mtext(), nullptr);

    KvDbMText label;
    label.setLocation(KvGePoint3d(7, -4, 0));
    label.setTextHeight(4);
    label.setContents(L"Summit");
    label.setTextStyle(kvdbWorkingDatabase()->textstyle());
    ASSERT_EQ(marker->setMText(&label), Drxl::eOk);
    // Changing the source after the call shows whether the marker kept its own text or a reference
    // to this one.
    label.setContents(L"changed after");
    // mtext() hands out a new object that the caller owns, hence the unique_ptr, or null while the
    // marker has no label.
    std::unique_ptr<KvDbMText> copy(marker->mtext());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->contents(), L"Summit");
    EXPECT_EQ(copy->location(), KvGePoint3d(7, -4, 0));
    EXPECT_EQ(copy->textStyle(), kvdbWorkingDatabase()->textstyle());
    EXPECT_TRUE(copy->objectId().isNull()) << "not in the drawing";
    copy->setContents(L"edited copy");
    EXPECT_EQ(std::unique_ptr<KvDbMText>(marker->mtext())->contents(), L"Summit");

    ASSERT_EQ(marker->setMTextVisible(false), Drxl::eOk);
    EXPECT_EQ(marker->draw(), Drxl::eOk);
    // Closing ends the marker's time as a new object. The pointer is used afterwards only to show
    // that draw() then reports the missing open; further work goes through the id.
    marker->close();
    EXPECT_FALSE(marker->isNewObject());
    EXPECT_EQ(marker->draw(), Drxl::eNotOpenForRead);

    KvDbObjectPointer<KvDbGeoPositionMarker> read(id, KvDb::kForRead);
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->mtextVisible());
    EXPECT_EQ(read->draw(), Drxl::eOk);
    // The marker was opened for read, so it is upgraded before the setters below change it. A null
    // text then removes the label, and a radius of 0 is refused.
    EXPECT_EQ(read->upgradeOpen(), Drxl::eOk);
    EXPECT_EQ(read->setMText(nullptr), Drxl::eOk);
    EXPECT_EQ(read->mtext(), nullptr);
    EXPECT_EQ(read->setRadius(0), Drxl::eInvalidInput);
}

TEST(HostTextEditor, TheUserAcceptsOrCancelsAndTheEditorNotesWhatItWasGiven) {
    HostSession host;
    KvDbMText text;
    text.setContents(L"old");
    text.setLocation(KvGePoint3d(3, 4, 0));
    IPESettings settings;
    settings.flags = 0x1000;
    settings.backgroundColor = 0x6767CB;
    // Answers are taken in the order queued, and nullopt stands for a cancel. The first call gets
    // the new text and returns 1, the second returns 0, and the third finds the queue empty and
    // returns 0 as well.
    draxel_testing::queueMTextAnswer(L"New label");
    draxel_testing::queueMTextAnswer(std::nullopt);
    EXPECT_EQ(kvEditMTextInteractive(&text, true, &settings), 1);
    EXPECT_EQ(text.contents(), L"New label");
    EXPECT_EQ(kvEditMTextInteractive(&text, true, &settings), 0);
    EXPECT_EQ(text.contents(), L"New label") << "cancelled: unchanged";
    EXPECT_EQ(kvEditMTextInteractive(&text, false, nullptr), 0) << "nothing queued: cancelled";
    EXPECT_EQ(kvEditMTextInteractive(nullptr, true, &settings), -1);

    const auto edits = draxel_testing::mtextEdits();
    // Four calls leave three records, because the one with a null text fails with -1 before an
    // edit is noted.
    ASSERT_EQ(edits.size(), 3u);
    // A record holds the contents as they were before the answer: "old" for the first edit, and
    // for the second the "New label" that the first one had stored.
    EXPECT_EQ(edits[0].contents, L"old");
    EXPECT_EQ(edits[0].location, KvGePoint3d(3, 4, 0));
    EXPECT_EQ(edits[0].settings.flags, 0x1000u);
    EXPECT_EQ(edits[0].settings.backgroundColor, 0x6767CBu);
    EXPECT_TRUE(edits[0].inPlace);
    EXPECT_EQ(edits[1].answer, 0);
    EXPECT_EQ(edits[1].contents, L"New label");
    EXPECT_NE(draxel_testing::transcript().find(L"[Text editor] New label"), KvString::npos);
}
