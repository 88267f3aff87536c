#pragma once
// The live-map reactor inside a started host, over the real tile pipeline against the sample
// imagery service (a process of its own on loopback): the web-services and block-editor
// siblings loaded, the user signed in with "EXPERT" 5 (no consent notice), and the live-map
// services made as init makes them. The host's run loop is pumped as the host does: posted
// tasks, then one idle message, which is one idle pass of the reactor.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/backup_object.h"
#include "document/doc_info.h"
#include "draxel/documents.h"
#include "draxel/rx.h"
#include "draxel/sysvars.h"
#include "draxel/viewport.h"
#include "draxel_testing/graphics.h"
#include "draxel_testing/geo_location.h"
#include "draxel_testing/host_testing.h"
#include "draxel_testing/web_services.h"
#include "livemap/access_gate.h"
#include "livemap/map_manager_reactor.h"
#include "support/imagery_server_process.h"
#include "support/module_resources.h"
#include "support/tile_pipeline_env.h"
#include "util/runtime/runtime_classes.h"
#include "util/text/utf8.h"
#include "util/host/viewport_helpers.h"

namespace reactor_test {

using tilepipeline::pumpUntil;

constexpr int kVp = 2;
constexpr double kParisLat = 48.8584, kParisLon = 2.2945;

// The sample imagery service and the settings that point the tile engine at it.
class ImageryServiceTest : public tilepipeline::TileEngineTest {
protected:
    void SetUp() override {
        tilepipeline::TileEngineTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(mappix_test::useModuleResources());
        char dir[] = "/tmp/mappix-reactor-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
        std::string error;
        ASSERT_TRUE(m_service.start(m_dir, error)) << error;
        tilepipeline::setSetting(L"ImageryMetadataHost", fromUtf8(m_service.hostPort));
        tilepipeline::setSetting(L"MapProviderKey_imagery", fromUtf8(m_service.key));
        tilepipeline::setSetting(L"CertificateAuthorityBundle", fromUtf8(m_service.caPath));
    }
    void TearDown() override {
        std::remove((m_dir + "/imagery-ca.pem").c_str());
        ::rmdir(m_dir.c_str());
        tilepipeline::TileEngineTest::TearDown();
    }

    std::string m_dir;
    testsupport::ImageryServerProcess m_service;
};

class ReactorTest : public ImageryServiceTest {
protected:
    void SetUp() override {
        ImageryServiceTest::SetUp();
        if (HasFatalFailure()) return;
        m_host = std::make_unique<draxel_testing::HostSession>();
        // Undo records carry the backup object's class, as init registers it.
        registerGeoClass({L"KvGeoBackupObject", L"KvDbObject", 31, 83, 0x400,
                          []() -> KvRxObject* { return new KvGeoBackupObject; }, L"KvGeoBackupObject", L"Mappix"});
        kvrxBuildClassHierarchy();
        ASSERT_TRUE(kvrxLoadModule(L"KvQuillon.pgx", false));
        ASSERT_TRUE(kvrxLoadModule(L"KvOstrel.pgx", false));
        draxel_testing::setSignedIn(true);
        draxel_testing::setSysVar(L"EXPERT", KvResBuf::ofShort(5));
        resetAccessGate();
        createLiveMapServices();
        ASSERT_NE(KvGeoMapManagerReactor::get(), nullptr);
    }
    void TearDown() override {
        destroyLiveMapServices();
        EXPECT_TRUE(draxel_testing::takeStaleTransients().empty());
        // The per-document states are the module's and outlive the host.
        if (m_host)
            for (KvApDocument* doc : kvDocManagerPtr()->documents()) KvGeoDocInfo::remove(doc);
        unregisterGeoClass(L"KvGeoBackupObject");
        m_host.reset();
        ImageryServiceTest::TearDown();
    }

    static KvGeoMapManagerReactor& reactor() { return *KvGeoMapManagerReactor::get(); }
    static KvDbObjectId idOf(int number) { return viewportIdOf(draxel_testing::viewport(number)); }
    static KvGeoMapManager* managerOf(int number) { return reactor().managerForId(idOf(number)); }

    // The current drawing lies in Paris with its origin on the tower; the viewport looks
    // straight down at it, about 0.7 metres a pixel.
    static void locateAndView(int number = kVp) {
        ASSERT_EQ(draxel_testing::geolocate(kParisLat, kParisLon), Drxl::eOk);
        KvViewData view;
        view.height = draxel_testing::viewport(number)->pixelHeight() * 0.7;
        ASSERT_TRUE(draxel_testing::setView(number, view));
    }
    // Sets the viewport's "GEOMAPMODE" and applies it, as a command or the map page does.
    static KvGeoMapManager* switchOn(int number, KvGeoMapType type = kAerial) {
        setGeoMapMode(static_cast<int16_t>(type), idOf(number));
        reactor().syncViewport(idOf(number));
        return managerOf(number);
    }

    // Counts the manager's closed batches from now on.
    std::shared_ptr<int> countBatches(KvGeoMapManager* manager) {
        auto batches = std::make_shared<int>(0);
        manager->registerDownloadCompletedReactor([batches] { ++*batches; });
        return batches;
    }
    // A switched-on map whose first batch has closed.
    KvGeoMapManager* filledMap(int number = kVp) {
        KvGeoMapManager* manager = switchOn(number);
        if (!manager) return nullptr;
        auto batches = countBatches(manager);
        if (!pumpUntil([&] { return *batches > 0 && manager->pendingDownloads() == 0; })) return nullptr;
        return manager;
    }

    // The viewport's transients by mode and sub-mode.
    static size_t transientsOf(int number, int mode, int subMode) {
        size_t n = 0;
        for (const draxel_testing::TransientRecord& r : draxel_testing::transients(number))
            n += r.mode == mode && r.subMode == subMode;
        return n;
    }
    static size_t tileTransients(int number = kVp) { return transientsOf(number, 0, -2); }

    // Pixels of the picture that are not the model background.
    static double mapCoverage(int number) {
        draxel_testing::Picture picture;
        if (!draxel_testing::renderViewport(number, picture)) return 0;
        const KvCmEntityColor bg = draxel_testing::modelBackground();
        size_t covered = 0;
        for (const KvGiPixelBGRA32& p : picture.pixels)
            covered += !(p.r == bg.red && p.g == bg.green && p.b == bg.blue);
        return double(covered) / picture.pixels.size();
    }

    std::unique_ptr<draxel_testing::HostSession> m_host;
};

}  // namespace reactor_test
