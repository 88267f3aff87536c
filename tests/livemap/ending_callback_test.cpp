// A download-completed callback that ends its own live map, on each of the three ways a batch
// closes: the delivery of the last tile, the flush of the tiles that arrived while the drawing
// was inactive, and an update that needs no download. The map is ended as a user or another
// module would end it: switched off, its drawing closed, its viewport erased. Whatever the
// caller still held of the map goes with it (the sanitizers watch the rest).

#include <string>

#include "reactor_fixture.h"

using namespace reactor_test;
namespace dt = draxel_testing;

namespace {

enum class Closing { kDelivery, kFlush, kUpdate };
enum class Ending { kSwitchOff, kCloseDrawing, kEraseViewport };

struct Case {
    Closing closing;
    Ending ending;
};

std::string nameOf(const testing::TestParamInfo<Case>& info) {
    const char* closing[] = {"Delivery", "Flush", "Update"};
    const char* ending[] = {"SwitchesItOff", "ClosesTheDrawing", "ErasesTheViewport"};
    return std::string(closing[int(info.param.closing)]) + ending[int(info.param.ending)];
}

class CallbackEndsItsMap : public ReactorTest, public testing::WithParamInterface<Case> {
protected:
    // The map lives in the right half of the window, a viewport that joining the model
    // viewports destroys.
    void SetUp() override {
        ReactorTest::SetUp();
        if (HasFatalFailure()) return;
        m_doc = kvCurDoc();
        locateAndView();
        m_number = dt::splitViewport(kVp, true);
        ASSERT_GT(m_number, 0);
        // The current one: its view changes reach the map.
        ASSERT_TRUE(dt::activateViewport(m_number));
        m_id = idOf(m_number);
    }

    // Registers the callback that ends the map the first time a batch closes.
    void endOnClose(KvGeoMapManager* manager) {
        manager->registerDownloadCompletedReactor([this] {
            if (m_ended++) return;
            switch (GetParam().ending) {
                case Ending::kSwitchOff:
                    setGeoMapMode(kOff, m_id);
                    reactor().syncViewport(m_id);
                    break;
                case Ending::kCloseDrawing:
                    dt::closeDocument(m_doc);
                    break;
                case Ending::kEraseViewport:
                    ASSERT_TRUE(dt::activateViewport(kVp));
                    ASSERT_TRUE(dt::joinModelViewports());
                    break;
            }
        });
    }

    bool mapGone() const { return reactor().managerForId(m_id) == nullptr; }

    KvApDocument* m_doc = nullptr;
    int m_number = 0;
    KvDbObjectId m_id;
    int m_ended = 0;
};

TEST_P(CallbackEndsItsMap, AndWhatItsCallerHeldGoesWithIt) {
    KvGeoMapManager* manager = nullptr;
    switch (GetParam().closing) {
        case Closing::kDelivery:
            manager = switchOn(m_number);
            ASSERT_NE(manager, nullptr);
            endOnClose(manager);
            break;
        case Closing::kFlush: {
            manager = switchOn(m_number);
            ASSERT_NE(manager, nullptr);
            ASSERT_TRUE(pumpUntil([&] { return manager->pendingDownloads() > 0; }));
            KvApDocument* other = dt::newDocument(L"Other.dwg");
            ASSERT_NE(other, nullptr);
            ASSERT_TRUE(pumpUntil([&] { return manager->pendingDownloads() == 0; }));
            ASSERT_GT(manager->queuedTileCount(), 0u);
            endOnClose(manager);
            ASSERT_EQ(kvDocManagerPtr()->activateDocument(m_doc), Drxl::eOk);
            break;
        }
        case Closing::kUpdate: {
            manager = filledMap(m_number);
            ASSERT_NE(manager, nullptr);
            // Away and back: the first view's tiles come out of the cache with their images.
            KvDbExtents e;
            ASSERT_EQ((*manager->shownTiles().begin())->getExtents(e), Drxl::eOk);
            const KvGeVector3d by(3 * (e.maxPoint().x - e.minPoint().x), 0, 0);
            auto batches = countBatches(manager);
            ASSERT_TRUE(dt::panView(m_number, by));
            ASSERT_TRUE(pumpUntil([&] { return *batches > 0 && manager->pendingDownloads() == 0; }));
            ASSERT_TRUE(dt::panView(m_number, -by));
            endOnClose(manager);
            break;
        }
    }
    ASSERT_TRUE(pumpUntil([&] { return m_ended > 0; }));
    EXPECT_EQ(m_ended, 1);
    EXPECT_TRUE(mapGone());
    if (GetParam().ending != Ending::kCloseDrawing) {
        EXPECT_EQ(reactor().managerCount(), 0u);
        EXPECT_EQ(tileTransients(kVp), 0u);
    }
    EXPECT_TRUE(dt::takeStaleTransients().empty());
    // Nothing of the ended map is delivered any more.
    EXPECT_TRUE(pumpUntil([] { return dt::postedTaskCount() == 0; }));
}

INSTANTIATE_TEST_SUITE_P(EveryClosingAndEnding, CallbackEndsItsMap,
                         testing::Values(Case{Closing::kDelivery, Ending::kSwitchOff},
                                         Case{Closing::kDelivery, Ending::kCloseDrawing},
                                         Case{Closing::kDelivery, Ending::kEraseViewport},
                                         Case{Closing::kFlush, Ending::kSwitchOff},
                                         Case{Closing::kFlush, Ending::kCloseDrawing},
                                         Case{Closing::kFlush, Ending::kEraseViewport},
                                         Case{Closing::kUpdate, Ending::kSwitchOff},
                                         Case{Closing::kUpdate, Ending::kCloseDrawing},
                                         Case{Closing::kUpdate, Ending::kEraseViewport}),
                         nameOf);

}  // namespace
