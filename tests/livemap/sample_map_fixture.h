/*
 * Runs a test against an imagery service in its own process, with a temporary folder for that
 * service's files. The order matters: the service starts first because its address, key and
 * certificate path go into the settings, and the registry is created last, once settings and host
 * are in place. Tear-down starts from the registry and works back.
 */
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
#include "draxel_testing/host_testing.h"
#include "support/imagery_server_process.h"
#include "support/tile_pipeline_env.h"
#include "tiles/map_provider_registry.h"
#include "util/utf8.h"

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

    std::string m_dir;
    testsupport::ImageryServerProcess m_service;
    std::unique_ptr<draxel_testing::HostSession> m_host;
};

}  // namespace livemap_test
