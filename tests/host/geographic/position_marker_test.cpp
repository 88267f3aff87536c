// The position marker: its label of multi-line text, kept as a copy, and its open modes.

#include <gtest/gtest.h>

#include <memory>

#include "draxel/geo_marker.h"
#include "draxel_testing/host_testing.h"

using draxel_testing::HostSession;

namespace {

// The marker itself is not closed here: the caller goes on setting and drawing it, and has to
// close it before opening it again by the id.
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

    // The label lives on the stack and never joins a drawing. It is changed right after the call
    // to setMText, so a marker that merely kept its address would show the new words.
    KvDbMText label;
    label.setLocation(KvGePoint3d(7, -4, 0));
    label.setTextHeight(4);
    label.setContents(L"Summit");
    label.setTextStyle(kvdbWorkingDatabase()->textstyle());
    ASSERT_EQ(marker->setMText(&label), Drxl::eOk);
    label.setContents(L"changed after");
    // Each call to mtext() gives an object the caller must delete, hence the unique_ptr; editing
    // it leaves the marker's own text alone.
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
    marker->close();
    EXPECT_FALSE(marker->isNewObject());
    EXPECT_EQ(marker->draw(), Drxl::eNotOpenForRead);

    KvDbObjectPointer<KvDbGeoPositionMarker> read(id, KvDb::kForRead);
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->mtextVisible());
    EXPECT_EQ(read->draw(), Drxl::eOk);
    // The marker was opened for read, so it is upgraded to write before its label is taken away
    // and a radius of 0 is tried.
    EXPECT_EQ(read->upgradeOpen(), Drxl::eOk);
    EXPECT_EQ(read->setMText(nullptr), Drxl::eOk);
    EXPECT_EQ(read->mtext(), nullptr);
    EXPECT_EQ(read->setRadius(0), Drxl::eInvalidInput);
}
