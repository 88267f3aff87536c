#pragma once
// Tests against the sample imagery service, run in a process of its own on loopback: the host
// started, the provider registry made, the service's key and authority in the settings.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "document/doc_info.h"
#include "draxel/documents.h"
#include "draxel/image_services.h"
#include "draxel/gi_image.h"
#include "support/geo_data_fixture.h"
#include "tiles/net/http_request.h"
#include "draxel_testing/host_testing.h"
#include "support/imagery_server_process.h"
#include "support/tile_pipeline_env.h"
#include "tiles/providers/map_provider_registry.h"
#include "util/text/utf8.h"

namespace livemap_test {

class SampleMap : public tilepipeline::TileEngineTest {
protected:
    void SetUp() override {
        tilepipeline::TileEngineTest::SetUp();
        // A fatal failure in the base class returns only from the base SetUp, so it has to be
        // checked here.
        if (HasFatalFailure()) return;
        // mkdtemp writes the final name over the X characters, hence a writable array.
        char dir[] = "/tmp/mappix-imagery-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
        std::string error;
        ASSERT_TRUE(m_service.start(m_dir, error)) << error;
        tilepipeline::setSetting(L"ImageryMetadataHost", fromUtf8(m_service.hostPort));
        tilepipeline::setSetting(L"MapProviderKey_imagery", fromUtf8(m_service.key));
        tilepipeline::setSetting(L"CertificateAuthorityBundle", fromUtf8(m_service.caPath));
        m_host = std::make_unique<draxel_testing::HostSession>();
        KvGeoMapProviderRegistry::create();
    }
    void TearDown() override {
        KvGeoMapProviderRegistry::destroy();
        // Needs the host's document list, so it runs before the host is reset.
        for (KvApDocument* doc : kvDocManagerPtr()->documents()) KvGeoDocInfo::remove(doc);
        m_host.reset();
        // rmdir removes only an empty folder, so the certificate goes first.
        std::remove((m_dir + "/imagery-ca.pem").c_str());
        ::rmdir(m_dir.c_str());
        tilepipeline::TileEngineTest::TearDown();
    }

    // The current drawing located at the Eiffel tower (UTM zone 31, metres), its design
    // point at (1000, 2000).
    static mappix_test::GeoDataSpec paris() {
        mappix_test::GeoDataSpec spec;
        spec.coordinateSystem = L"EPSG:32631";
        spec.longitude = 2.2945;
        spec.latitude = 48.8584;
        spec.designPoint = KvGePoint3d(1000, 2000, 0);
        spec.coordinateType = KvDbGeoData::kCoordTypGrid;
        return spec;
    }

    // A tile as the service serves it, decoded; its pixels are the caller's.
    static ::testing::AssertionResult servedTile(KvGeoMapProvider& provider, const KvGeoTileKey& key,
                                                 KvGiImageBGRA32& image) {
        KvGeoHTTPRequest request;
        if (!request.setUrl(fromUtf8(provider.tileUrl(key)))) return ::testing::AssertionFailure() << "bad URL";
        if (!request.perform()) return ::testing::AssertionFailure() << request.errorText();
        if (request.responseCode() != 200) return ::testing::AssertionFailure() << request.responseCode();
        if (!getMvIntImgServices()->decodeBGRA32(request.responseBody()->getData(), request.responseBody()->getSize(),
                                                 kGiFormatJpeg, 256, 256, image))
            return ::testing::AssertionFailure() << "not a JPEG";
        return ::testing::AssertionSuccess();
    }

    std::string m_dir;
    testsupport::ImageryServerProcess m_service;
    std::unique_ptr<draxel_testing::HostSession> m_host;
};

}  // namespace livemap_test
