#pragma once
// A pipeline against a loopback HTTPS server whose tiles are JPEGs unless a test scripts
// them otherwise, in a fresh host (its run loop and progress meters).

#include <map>
#include <memory>
#include <mutex>
#include <functional>
#include <string>

#include "draxel_testing/host_testing.h"
#include "draxel_testing/progress_testing.h"
#include "tiles/pipeline/tile_download_manager.h"
#include "support/tile_pipeline_env.h"

namespace tiledownloaders {

using tilepipeline::aerial;
inline std::string pathOf(const std::string& quadKey) { return "/B" + quadKey; }

class PipelineTest : public tilepipeline::TileEngineTest {
protected:
    void SetUp() override {
        tilepipeline::TileEngineTest::SetUp();
        draxel_testing::clearProgressMeters();
        m_server.setHandler([this](const testsupport::SeenRequest& r) {
            testsupport::Answer a = tilepipeline::answer(200, tilepipeline::jfifJpeg(), "image/jpeg");
            std::function<void()> before;
            {
                std::lock_guard<std::mutex> guard(m_lock);
                auto it = m_tiles.find(r.path);
                if (it != m_tiles.end()) a = it->second;
                auto b = m_before.find(r.path);
                if (b != m_before.end()) before = b->second;
            }
            if (before) before();
            return a;
        });
        m_manager.reset(createTileDownloadManager());
    }
    void TearDown() override {
        m_gate.open();
        m_manager.reset();
        draxel_testing::setProgressMetersAvailable(true);
        draxel_testing::clearProgressMeters();
        tilepipeline::TileEngineTest::TearDown();
    }

    void tile(const std::string& quadKey, const testsupport::Answer& answer) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_tiles[pathOf(quadKey)] = answer;
    }
    // Runs in the server's handler before it answers the tile.
    void before(const std::string& quadKey, std::function<void()> fn) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_before[pathOf(quadKey)] = std::move(fn);
    }
    void gated(const std::string& quadKey) {
        before(quadKey, [this] { m_gate.pass(); });
    }

    // The server's handlers use everything above it; it is destroyed (and its handlers
    // joined) before any of it.
    std::mutex m_lock;
    std::map<std::string, testsupport::Answer> m_tiles;
    std::map<std::string, std::function<void()>> m_before;
    tilepipeline::Gate m_gate;
    draxel_testing::HostSession m_host;
    testsupport::HttpsTestServer m_server;
    tilepipeline::ServerProvider m_provider{m_server};
    std::unique_ptr<KvGeoTileDownloadManager> m_manager;
};

}  // namespace tiledownloaders
