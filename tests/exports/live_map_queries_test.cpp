// The live-map queries as another module reads them: the client module finds them through
// the host's dynamic linker and asks them about the live map that GEOMAP put into a viewport,
// over the sample imagery service.

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "client_module.h"
#include "commands/commands_fixture.h"
#include "support/https_server.h"
#include "util/text/utf8.h"

namespace {

using namespace commands_test;
using mappix_client::kUntouched;

class LiveMapQueriesTest : public CommandsTest {
protected:
    void SetUp() override {
        CommandsTest::SetUp();
        if (HasFatalFailure()) return;
        m_client = exports_test::loadClient();
        ASSERT_NE(m_client, nullptr);
        ASSERT_TRUE(m_client->resolve()) << "the seven queries are found by their signatures";
    }

    const mappix_client::Api& client() const { return *m_client; }

    // Every query answers as for no live map.
    void expectNoLiveMap(const KvViewport* viewport) const {
        EXPECT_FALSE(client().isLiveMapDownloadInProgress(viewport));
        EXPECT_EQ(client().getLiveMapType(viewport), kOff);
        EXPECT_TRUE(client().getCurrentQuadKeys(viewport).empty());
        EXPECT_TRUE(client().readLiveMapTiles(viewport).empty());
        const mappix_client::LevelOfDetail lod = client().getMinMaxCurrentLevelOfDetail(viewport);
        EXPECT_FALSE(lod.answer);
        EXPECT_EQ(lod.minimum, kUntouched);
        EXPECT_EQ(lod.maximum, kUntouched);
        EXPECT_EQ(lod.current, kUntouched);
        int calls = 0;
        EXPECT_EQ(client().registerDownloadCompletedReactor(viewport, &calls), 0);
        client().removeDownloadCompletedReactor(1, viewport);
    }

    static std::vector<std::string> keysOf(const std::vector<mappix_client::Tile>& tiles) {
        std::vector<std::string> keys;
        for (const mappix_client::Tile& tile : tiles) keys.push_back(tile.quadKey);
        return keys;
    }

    const mappix_client::Api* m_client = nullptr;
};

TEST_F(LiveMapQueriesTest, WithoutALiveMapEveryQueryAnswersItsDefault) {
    ASSERT_TRUE(dt::activateViewport(kVp));
    {
        SCOPED_TRACE("a viewport whose map is off");
        expectNoLiveMap(dt::viewport(kVp));
    }
    {
        SCOPED_TRACE("no viewport: the current one, whose map is off");
        expectNoLiveMap(nullptr);
    }
    liveMapOn();
    EXPECT_EQ(client().getLiveMapType(nullptr), kAerial) << "no viewport: the current one";
    dt::closeDocument(kvDocManagerPtr()->curDocument());
    ASSERT_EQ(kvDocManagerPtr()->curDocument(), nullptr);
    SCOPED_TRACE("no viewport and no current viewport");
    expectNoLiveMap(nullptr);
}

TEST_F(LiveMapQueriesTest, AMapListsItsTilesAsTheyArriveAndCallsBackWhenABatchCloses) {
    ASSERT_TRUE(dt::activateViewport(kVp));
    run(L"GEOMAP", {L"Aerial"});
    const KvViewport* viewport = dt::viewport(kVp);
    EXPECT_EQ(client().getLiveMapType(viewport), kAerial);
    // Before its first update: the provider's zoom range, level 0.
    mappix_client::LevelOfDetail lod = client().getMinMaxCurrentLevelOfDetail(viewport);
    EXPECT_TRUE(lod.answer);
    EXPECT_EQ(lod.minimum, 1);
    EXPECT_EQ(lod.maximum, 21);
    EXPECT_EQ(lod.current, 0);

    // Ids: one above the largest still registered.
    int first = 0, second = 0, secondAgain = 0, third = 0;
    EXPECT_EQ(client().registerDownloadCompletedReactor(viewport, &first), 1);
    EXPECT_EQ(client().registerDownloadCompletedReactor(viewport, &second), 2);
    client().removeDownloadCompletedReactor(2, viewport);
    EXPECT_EQ(client().registerDownloadCompletedReactor(viewport, &secondAgain), 2);
    client().removeDownloadCompletedReactor(1, viewport);
    EXPECT_EQ(client().registerDownloadCompletedReactor(viewport, &third), 3);

    // The idle pass that covers the viewport shows its tiles at once, none with an image yet.
    ASSERT_TRUE(tilepipeline::waitUntil([&] {
        dt::pump();
        return !client().getCurrentQuadKeys(viewport).empty();
    }));
    const std::vector<mappix_client::Tile> waiting = client().readLiveMapTiles(viewport);
    EXPECT_TRUE(client().isLiveMapDownloadInProgress(viewport));
    EXPECT_EQ(keysOf(waiting), client().getCurrentQuadKeys(viewport));
    for (const mappix_client::Tile& tile : waiting) {
        EXPECT_FALSE(tile.hasPixels) << tile.quadKey;
        EXPECT_EQ(tile.width, 0u) << tile.quadKey;
    }
    EXPECT_EQ(secondAgain + third, 0) << "no batch has closed";

    // The batch closes once every tile is in: the callbacks still registered are called once.
    ASSERT_TRUE(exports_test::pumpUntil([&] { return secondAgain > 0; }));
    EXPECT_FALSE(client().isLiveMapDownloadInProgress(viewport));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(secondAgain, 1);
    EXPECT_EQ(third, 1);
    const std::vector<mappix_client::Tile> arrived = client().readLiveMapTiles(viewport);
    EXPECT_EQ(keysOf(arrived), keysOf(waiting)) << "the view has not moved";
    EXPECT_EQ(client().getCurrentQuadKeys(nullptr), keysOf(arrived)) << "no viewport: the current one";
    for (const mappix_client::Tile& tile : arrived) {
        EXPECT_TRUE(tile.hasPixels) << tile.quadKey;
        EXPECT_EQ(tile.width, 256u);
        EXPECT_EQ(tile.height, 256u);
    }
    // The tiles are those of the level the map chose.
    lod = client().getMinMaxCurrentLevelOfDetail(viewport);
    EXPECT_TRUE(lod.answer);
    EXPECT_GE(lod.current, lod.minimum);
    EXPECT_LE(lod.current, lod.maximum);
    for (const std::string& key : keysOf(arrived)) EXPECT_EQ(int32_t(key.size()), lod.current) << key;

    // The callbacks go with the map; a new map numbers its own from 1.
    run(L"GEOMAP", {L"Off"});
    EXPECT_EQ(client().getLiveMapType(viewport), kOff);
    EXPECT_TRUE(client().getCurrentQuadKeys(viewport).empty());
    run(L"GEOMAP", {L"Road"});
    EXPECT_EQ(client().getLiveMapType(viewport), kRoad);
    int fresh = 0;
    EXPECT_EQ(client().registerDownloadCompletedReactor(viewport, &fresh), 1);
    ASSERT_TRUE(waitForMap(kVp));
    EXPECT_EQ(fresh, 1);
    EXPECT_EQ(third, 1) << "the first map's callbacks went with it";
}

// What the client's callback does when the map has come in: GEOMAP switches it off.
int g_switchedOff = 0;
void switchMapOff() {
    if (g_switchedOff++) return;
    dt::queueAnswers({L"Off"});
    EXPECT_TRUE(kvedRunCommand(L"GEOMAP"));
}

TEST_F(LiveMapQueriesTest, AClientsCallbackMaySwitchTheMapOffWhenItHasComeIn) {
    ASSERT_TRUE(dt::activateViewport(kVp));
    run(L"GEOMAP", {L"Aerial"});
    const KvViewport* viewport = dt::viewport(kVp);
    g_switchedOff = 0;
    EXPECT_EQ(client().registerDownloadCompletedAction(viewport, switchMapOff), 1);
    // The last tile's delivery closes the batch, and the callback ends the map under it.
    ASSERT_TRUE(exports_test::pumpUntil([&] { return g_switchedOff > 0; }));
    EXPECT_EQ(g_switchedOff, 1);
    EXPECT_EQ(geoMapModeOf(kVp), kOff);
    EXPECT_EQ(client().getLiveMapType(viewport), kOff);
    EXPECT_EQ(tilesOf(kVp), 0u);
    EXPECT_EQ(overlaysOf(kVp), 0u);
    EXPECT_TRUE(exports_test::pumpUntil([] { return dt::postedTaskCount() == 0; }));

    // The next map comes in as usual.
    liveMapOn();
    EXPECT_EQ(client().getLiveMapType(viewport), kAerial);
}

// A service of the test's own that answers the metadata as the sample service does and fails
// every tile.
class FailingTilesTest : public LiveMapQueriesTest {
protected:
    void SetUp() override {
        LiveMapQueriesTest::SetUp();
        if (HasFatalFailure()) return;
        // Every tile fails.
        m_server.setHandler([this](const testsupport::SeenRequest& r) {
            if (r.path.rfind("/REST/v1/Imagery/Metadata/", 0) == 0)
                return testsupport::Answer(
                    200, R"({"resourceSets":[{"resources":[{"imageUrl":")" + m_server.url("/tiles/{subdomain}/{quadkey}") +
                             R"(","imageUrlSubdomains":["t0"],"imageWidth":256,"zoomMin":1,"zoomMax":21,)"
                             R"("imageryProviders":[{"attribution":"Test","coverageAreas":[{"bbox":[-90,-180,90,180],)"
                             R"("zoomMin":1,"zoomMax":21}]}]}]}]})");
            return testsupport::Answer(503, "");
        });
        tilepipeline::setSetting(L"ImageryMetadataHost", fromUtf8(m_server.hostPort()));
        tilepipeline::setSetting(L"MapProviderKey_imagery", L"test-key");
        tilepipeline::setSetting(L"CertificateAuthorityBundle", fromUtf8(testsupport::testAuthorityPemPath()));
    }
    testsupport::HttpsTestServer m_server;
};

TEST_F(FailingTilesTest, TheWaitDoesNotTakeAMapWhoseTilesLackTheirImagesForOneThatCameIn) {
    // Away from where the other tests look, whose tiles the disk cache may hold.
    KvViewData view = dt::viewport(kVp)->view();
    view.target = KvGePoint3d(31000, -27000, 0);
    ASSERT_TRUE(dt::setView(kVp, view));
    ASSERT_TRUE(dt::activateViewport(kVp));
    run(L"GEOMAP", {L"Aerial"});
    const KvViewport* viewport = dt::viewport(kVp);
    int batches = 0;
    ASSERT_EQ(client().registerDownloadCompletedReactor(viewport, &batches), 1);
    // The batch closes and nothing downloads any more, but no tile has its image.
    EXPECT_FALSE(test_support::waitForLiveMaps({kVp}, 3000));
    EXPECT_GT(batches, 0);
    EXPECT_FALSE(client().isLiveMapDownloadInProgress(viewport));
    const std::vector<mappix_client::Tile> tiles = client().readLiveMapTiles(viewport);
    EXPECT_FALSE(tiles.empty());
    EXPECT_TRUE(std::none_of(tiles.begin(), tiles.end(), [](const auto& t) { return t.hasPixels; }));
}

TEST_F(LiveMapQueriesTest, TileImagesAreCopiesOfTheirOwnThatOutliveTheMap) {
    liveMapOn();
    const KvViewport* viewport = dt::viewport(kVp);
    const std::vector<mappix_client::Tile> original = client().keepLiveMapTiles(viewport);
    ASSERT_FALSE(original.empty());
    for (const mappix_client::Tile& tile : original) ASSERT_TRUE(tile.hasPixels) << tile.quadKey;

    client().scribbleOnKeptTiles();
    const std::vector<mappix_client::Tile> scribbled = client().readKeptTiles();
    ASSERT_EQ(scribbled.size(), original.size());
    for (size_t i = 0; i < original.size(); ++i) EXPECT_NE(scribbled[i].checksum, original[i].checksum);
    EXPECT_EQ(client().readLiveMapTiles(viewport), original) << "the viewport's tiles are untouched";

    // The map and its tiles go; the copies stay as they were.
    run(L"GEOMAP", {L"Off"});
    EXPECT_TRUE(client().readLiveMapTiles(viewport).empty());
    EXPECT_EQ(client().readKeptTiles(), scribbled);
    client().dropKeptTiles();
}

}  // namespace
