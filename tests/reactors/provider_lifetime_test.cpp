// A drawing's map providers go with it: whether or not it ever showed a live map, closing it
// leaves nothing in the provider registry under its database, so that a later drawing given
// the same address starts without them. Other drawings keep theirs.

#include "doc_reactors_fixture.h"
#include "livemap/live_map_fixture.h"
#include "tiles/providers/map_provider_registry.h"

using namespace docreactors_test;
namespace dt = draxel_testing;

namespace {

class ProviderLifetimeTest : public livemap_test::LiveMapTest {
protected:
    void SetUp() override {
        livemap_test::LiveMapTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(mappix_test::useModuleResources());
        m_reactors = std::make_unique<AttachedReactors>();
    }
    void TearDown() override {
        m_reactors.reset();
        livemap_test::LiveMapTest::TearDown();
    }
    std::unique_ptr<AttachedReactors> m_reactors;
};

TEST_F(ProviderLifetimeTest, ClosingADrawingWithoutALiveMapDropsItsProvidersOnly) {
    KvGeoMapProviderRegistry* registry = KvGeoMapProviderRegistry::get();
    KvApDocument* site = dt::openDrawing(L"Site.dwg", [] {});
    KvApDocument* other = dt::openDrawing(L"Other.dwg", [] {});
    ASSERT_NE(site, nullptr);
    ASSERT_NE(other, nullptr);
    KvDbDatabase* siteDb = site->database();
    KvDbDatabase* otherDb = other->database();
    // As a capture or an update of a map image makes them: no live map anywhere.
    ASSERT_NE(registry->getProvider(siteDb, kAerial), nullptr);
    ASSERT_NE(registry->getProvider(siteDb, kRoad), nullptr);
    ASSERT_NE(registry->getProvider(otherDb, kAerial), nullptr);

    dt::closeDocument(site);
    EXPECT_FALSE(registry->hasProviders(siteDb));
    EXPECT_TRUE(registry->hasProviders(otherDb));
    dt::closeDocument(other);
    EXPECT_FALSE(registry->hasProviders(otherDb));
}

}  // namespace
