// The object enabler's map images: the image definition, and the recapture it asks of the
// geo event reactor, held back during a live preview.

#include <gtest/gtest.h>

#include <vector>

#include "draxel/editor.h"
#include "draxel/geo_map.h"
#include "draxel/rx.h"
#include "draxel_testing/commands.h"
#include "draxel_testing/host_testing.h"
#include "draxel_testing/map_images.h"

using draxel_testing::HostSession;

namespace {

const KvArray<KvGePoint3d> kCorners = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};

// A copy of what one call to the reactor saw. The values are taken during the call, since the
// object's open state and the optimise flag may change once it returns.
struct Recapture {
    KvDbObjectId map;
    int lodOffset;
    KvGeoMapType type;
    int optimise;
    bool writable;
};

// Answers as told and notes what it was asked.
struct Reactor : IKvGeoLocationEventReactor {
    bool canUpdateMapImage(bool) override { return true; }
    bool onMapImageUpdate(KvDbGeoMap* map, int lodOffset, KvGeoMapType type, int* optimise) override {
        // Recorded before the flag is changed below, so optimise holds what the caller passed in
        // and not the reactor's reply.
        calls.push_back({map->objectId(), lodOffset, type, *optimise, map->isWriteEnabled()});
        if (useOptimal) *optimise = 1;
        return answer;
    }
    // Passes on the editor's own state, which the tests switch with setLivePreviewStarted.
    bool isLivePreviewStarted() override { return kvedIsLivePreviewStarted(); }
    std::vector<Recapture> calls;
    bool answer = true;
    bool useOptimal = false;
};

// The host session is a member and so exists before SetUp loads the module into it. Each test gets
// its own reactor with an empty call list.
class MapImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kvrxLoadModule(L"KvGeoLocationOE.kcm", false));
        KvGeoEventReactorMgr::setGeoEventReactor(&reactor);
    }
    // The manager is given a pointer to a member of this fixture, so it has to be cleared before
    // the fixture is destroyed.
    void TearDown() override { KvGeoEventReactorMgr::setGeoEventReactor(nullptr); }
    HostSession host;
    Reactor reactor;
};

}  // namespace

TEST_F(MapImageTest, TheDefinitionIsANewObjectOfTheMapImage) {
    const KvDbObjectId map = draxel_testing::addMapImage(kAerial, kResolutionOptimal, 17, kCorners);
    ASSERT_FALSE(map.isNull());
    // Two definitions are made for the same map image, one closed by the call and one handed back
    // open for write, which the caller must then close.
    for (bool keepOpen : {false, true}) {
        KvDbObjectId def;
        ASSERT_EQ(KvGeoMapUtil::createGeoMapDef(map, def, keepOpen), Drxl::eOk);
        ASSERT_FALSE(def.isNull());
        // Looked up without opening it, so isWriteEnabled shows the state that createGeoMapDef
        // left behind.
        KvDbObject* obj = kvdbWorkingDatabase()->objectOf(def.handle());
        auto* d = dynamic_cast<KvDbGeoMapDef*>(obj);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->mapId(), map);
        EXPECT_EQ(d->ownerId(), map);
        EXPECT_EQ(d->isWriteEnabled(), keepOpen);
        if (keepOpen) d->close();
    }
    KvDbObjectId def;
    // Never added to a database, so its id leads to none. The model space in the next check does
    // exist but is not a map image, hence the other status.
    KvDbGeoMap loose;
    EXPECT_EQ(KvGeoMapUtil::createGeoMapDef(loose.objectId(), def, false), Drxl::eNoDatabase);
    EXPECT_EQ(KvGeoMapUtil::createGeoMapDef(kvdbWorkingDatabase()->modelSpaceId(), def, false), Drxl::eInvalidInput);
    EXPECT_TRUE(def.isNull()) << "untouched on failure";
}

TEST_F(MapImageTest, AnUpdateAsksTheReactorWithTheObjectOpenForWrite) {
    const KvDbObjectId map = draxel_testing::addMapImage(kRoad, kResolutionFiner, 15, kCorners);
    auto r = draxel_testing::requestMapImageUpdate(map, 0);
    EXPECT_EQ(r.answer, 1);
    ASSERT_EQ(reactor.calls.size(), 1u);
    EXPECT_EQ(reactor.calls[0].map, map);
    // kResolutionFiner arrives as 2, and the last test sees kResolutionFine arrive as 1.
    EXPECT_EQ(reactor.calls[0].lodOffset, 2) << "the resolution is the level offset";
    EXPECT_EQ(reactor.calls[0].type, kRoad);
    EXPECT_EQ(reactor.calls[0].optimise, 0);
    EXPECT_TRUE(reactor.calls[0].writable);

    // The reactor took the optimal resolution: the object keeps it.
    reactor.useOptimal = true;
    EXPECT_EQ(draxel_testing::requestMapImageUpdate(map, 1).answer, 1);
    EXPECT_EQ(reactor.calls.back().optimise, 1);
    {
        // Kept in a scope of its own so that the read is closed before the next update, which
        // opens the object for write.
        KvDbObjectPointer<KvDbGeoMap> m(map, KvDb::kForRead);
        EXPECT_EQ(m->resolution(), kResolutionOptimal);
    }
    reactor.answer = false;
    EXPECT_EQ(draxel_testing::requestMapImageUpdate(map, 0).answer, 0);
    KvGeoEventReactorMgr::setGeoEventReactor(nullptr);
    EXPECT_EQ(draxel_testing::requestMapImageUpdate(map, 0).answer, 0) << "no reactor, no update";
    // Four updates were requested, but the last found no reactor and made no call. The refused one
    // counts, since the reactor was asked.
    EXPECT_EQ(reactor.calls.size(), 3u);
}

TEST_F(MapImageTest, AChangeRecapturesExceptDuringALivePreview) {
    const KvDbObjectId map = draxel_testing::addMapImage(kAerial, kResolutionOptimal, 15, kCorners);
    // Stays open for write to the end of the test, so the recaptures come from the setters
    // themselves and not from closing the object.
    KvDbObjectPointer<KvDbGeoMap> m(map, KvDb::kForWrite);
    draxel_testing::setLivePreviewStarted(true);
    EXPECT_EQ(m->setMapType(kHybrid), Drxl::eOk);
    EXPECT_EQ(m->setResolution(kResolutionFine), Drxl::eOk);
    EXPECT_TRUE(reactor.calls.empty());
    EXPECT_EQ(m->mapType(), kHybrid) << "the change itself is made";
    draxel_testing::setLivePreviewStarted(false);
    EXPECT_EQ(m->setMapType(kRoad), Drxl::eOk);
    // Just one call: the two changes held back during the preview are not made up for when it
    // ends.
    ASSERT_EQ(reactor.calls.size(), 1u);
    EXPECT_EQ(reactor.calls[0].type, kRoad);
    // The resolution set during the preview was kept, so this later recapture already carries its
    // offset of 1.
    EXPECT_EQ(reactor.calls[0].lodOffset, 1);
}
