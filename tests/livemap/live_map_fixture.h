#pragma once
// What the live-map tests share: a started host whose current drawing gets a location, and an
// imagery metadata service on loopback (tile width 256, levels 1 to 21, the attributions and
// the logo a test chooses), so the provider registry makes real providers.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/doc_info.h"
#include "draxel/documents.h"
#include "draxel/geo_data.h"
#include "draxel_testing/host_testing.h"
#include "livemap/geo_tile.h"
#include "livemap/tile_cache.h"
#include "livemap/tile_coverage.h"
#include "support/geo_data_fixture.h"
#include "support/https_server.h"
#include "support/tile_pipeline_env.h"
#include "tiles/providers/map_provider_registry.h"

namespace livemap_test {

struct Attribution {
    std::string text;
    // The "coverageAreas" array as JSON: {"bbox":[south,west,north,east],"zoomMax":..,"zoomMin":..}.
    std::string areas;
};

class LiveMapTest : public tilepipeline::TileEngineTest {
protected:
    void SetUp() override {
        tilepipeline::TileEngineTest::SetUp();
        if (HasFatalFailure()) return;
        m_host = std::make_unique<draxel_testing::HostSession>();
        tilepipeline::setSetting(L"ImageryMetadataHost", fromUtf8(m_server.hostPort()));
        tilepipeline::setSetting(L"MapProviderKey_imagery", L"test-key");
        m_server.setHandler([this](const testsupport::SeenRequest& r) { return answer(r); });
        KvGeoMapProviderRegistry::create();
    }
    void TearDown() override {
        KvGeoMapProviderRegistry::destroy();
        // The per-document states are the module's and outlive the host.
        for (KvApDocument* doc : kvDocManagerPtr()->documents()) KvGeoDocInfo::remove(doc);
        m_host.reset();
        tilepipeline::TileEngineTest::TearDown();
    }

    // Set before the first provider is made.
    std::vector<Attribution> m_attributions{{"Everywhere", R"([{"bbox":[-90,-180,90,180],"zoomMax":21,"zoomMin":1}])"}};
    std::string m_logoPng;
    int m_zoomMin = 1, m_zoomMax = 21;

    // The current drawing's location: a design point at (lon, lat) in a coordinate system,
    // metres, north turned clockwise by the angle (degrees) from the drawing's +Y axis.
    KvDbObjectId locate(double longitude, double latitude, const KvString& cs = L"EPSG:32631",
                        double northDegrees = 0, int units = 6) {
        mappix_test::GeoDataSpec spec;
        spec.coordinateSystem = cs;
        spec.longitude = longitude;
        spec.latitude = latitude;
        spec.designPoint = KvGePoint3d(1000, 2000, 0);
        spec.horizontalUnits = units;
        spec.coordinateType = cs.empty() ? KvDbGeoData::kCoordTypLocal : KvDbGeoData::kCoordTypGrid;
        const double a = northDegrees * M_PI / 180;
        spec.northVector = KvGePoint2d(std::sin(a), std::cos(a));
        return mappix_test::addGeoData(spec);
    }

    KvGeoMapProvider* provider(KvGeoMapType type = kAerial) {
        return KvGeoMapProviderRegistry::get()->getProvider(kvdbWorkingDatabase(), type);
    }
    KvGeoDocInfo* state() {
        KvGeoDocInfo* s = KvGeoDocInfo::get(kvCurDoc());
        if (s) s->boundary();
        return s;
    }

    testsupport::HttpsTestServer m_server;
    std::unique_ptr<draxel_testing::HostSession> m_host;

    // The metadata and the logo; every other path 404.
    testsupport::Answer answer(const testsupport::SeenRequest& r) {
        if (r.path == "/logo.png")
            return m_logoPng.empty() ? testsupport::Answer(404, "") : testsupport::Answer(200, m_logoPng, "image/png");
        if (r.path.rfind("/REST/v1/Imagery/Metadata/", 0) != 0) return testsupport::Answer(404, "");
        std::string providers;
        for (const Attribution& a : m_attributions)
            providers += std::string(providers.empty() ? "" : ",") + R"({"attribution":")" + a.text +
                         R"(","coverageAreas":)" + a.areas + "}";
        return testsupport::Answer(
            200, R"({"brandLogoUri":")" + m_server.url("/logo.png") +
                     R"(","resourceSets":[{"resources":[{"imageUrl":")" + m_server.url("/tiles/{subdomain}/{quadkey}") +
                     R"(","imageUrlSubdomains":["t0"],"imageWidth":256,"zoomMin":)" + std::to_string(m_zoomMin) +
                     R"(,"zoomMax":)" + std::to_string(m_zoomMax) + R"(,"imageryProviders":[)" + providers + "]}]}]}");
    }
};

// A tile owner over the current drawing.
class DrawingTileOwner : public KvGeoTileOwner {
public:
    KvDbDatabase* database() override { return kvdbWorkingDatabase(); }
};

// The cache's tile of the key, placed in the current drawing as a cover places it.
inline KvGeoTileHandle placedTile(KvGeoTileCache& cache, const KvGeoTileKey& key) {
    KvGeoTileHandle tile = cache.acquire(key);
    placeTiles({tile}, kvdbWorkingDatabase());
    return tile;
}

}  // namespace livemap_test
