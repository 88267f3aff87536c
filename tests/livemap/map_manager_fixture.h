#pragma once
// A map manager over the real tile pipeline against a loopback imagery service of the test's
// own: the metadata and logo of the live-map tests, and tiles that are PNGs of one colour per
// quad key unless the test scripts them (a status, a gate). The host's run loop is pumped as
// the running host runs it: posted tasks, then an idle pass.

#include <cairo.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "draxel/viewport.h"
#include "draxel_testing/graphics.h"
#include "draxel_testing/host_testing.h"
#include "draxel_testing/status_bar.h"
#include "support/graphics_fixture.h"
#include "livemap/live_map_fixture.h"
#include "livemap/map_manager.h"
#include "support/module_resources.h"
#include "tiles/pipeline/tile_download_manager.h"

namespace mapmanager_test {

using tilepipeline::pumpUntil;

constexpr int kVp = 2;
inline const std::string kTilePrefix = "/tiles/t0/";

// The colour of a quad key's tile.
inline KvGiPixelBGRA32 tileColour(const std::string& quadKey) {
    const size_t h = std::hash<std::string>()(quadKey);
    return KvGiPixelBGRA32{uint8_t(h), uint8_t(h >> 8), uint8_t(h >> 16), 255};
}

inline std::string solidPng(int width, int height, const KvGiPixelBGRA32& colour) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgba(cr, colour.r / 255.0, colour.g / 255.0, colour.b / 255.0, colour.a / 255.0);
    cairo_paint(cr);
    cairo_destroy(cr);
    return tilepipeline::pngOf(surface);
}

// The quad key of a tile's path (what follows it, such as "&n=z", left out).
inline std::string quadKeyOf(const std::string& path) {
    const std::string rest = path.substr(kTilePrefix.size());
    return rest.substr(0, rest.find_first_not_of("0123"));
}

class MapManagerTest : public livemap_test::LiveMapTest {
protected:
    void SetUp() override {
        livemap_test::LiveMapTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(mappix_test::useModuleResources());
        m_server.setHandler([this, script = m_script](const testsupport::SeenRequest& r) {
            if (r.path.rfind(kTilePrefix, 0) == 0) return serveTile(*script, quadKeyOf(r.path));
            bool fails;
            {
                std::lock_guard<std::mutex> guard(script->lock);
                fails = script->metadataFails;
            }
            if (fails && r.path.rfind("/REST/", 0) == 0) return testsupport::Answer(503, "");
            return answer(r);
        });
        m_downloads.reset(createTileDownloadManager());
    }
    void TearDown() override {
        gate().open();
        m_manager.reset();
        m_downloads.reset();
        EXPECT_TRUE(draxel_testing::staleTransients().empty());
        livemap_test::LiveMapTest::TearDown();
    }

    // A drawing located in Paris, viewport kVp looking straight down at the design point with
    // about 0.7 metres per pixel.
    void locateAndView(double metresPerPixel = 0.7) {
        ASSERT_FALSE(locate(2.2945, 48.8584).isNull());
        KvViewData view;
        view.target = KvGePoint3d(1000, 2000, 0);
        view.height = draxel_testing::viewport(kVp)->pixelHeight() * metresPerPixel;
        ASSERT_TRUE(draxel_testing::setView(kVp, view));
    }

    KvGeoMapManager& makeManager(KvGeoMapType type = kAerial) {
        m_manager = std::make_unique<KvGeoMapManager>(draxel_testing::viewport(kVp), m_downloads.get());
        m_manager->setLODComputer(new KvGeoResolutionLODComputer());
        m_manager->setMapType(type);
        m_manager->registerDownloadCompletedReactor([this] { ++m_batches; });
        return *m_manager;
    }

    // Updates and waits for the batch to close.
    bool updateAndFill() {
        const int before = m_batches;
        m_manager->update();
        return pumpUntil([&] { return m_batches > before; });
    }

    // Tile requests the server saw, by quad key, in order.
    std::vector<std::string> tileRequests() {
        std::vector<std::string> keys;
        for (const testsupport::SeenRequest& r : m_server.requests())
            if (r.path.rfind(kTilePrefix, 0) == 0) keys.push_back(quadKeyOf(r.path));
        return keys;
    }
    int metadataRequests() {
        int n = 0;
        for (const testsupport::SeenRequest& r : m_server.requests())
            if (r.path.rfind("/REST/v1/Imagery/Metadata/", 0) == 0) ++n;
        return n;
    }

    static std::set<std::string> keysOf(const KvGeoTileSet& tiles) {
        std::set<std::string> keys;
        for (const KvGeoTileHandle& t : tiles) keys.insert(t->key().quadKey);
        return keys;
    }
    // The drawables held by the viewport in a mode.
    static std::set<const KvGiDrawable*> held(int mode) {
        std::set<const KvGiDrawable*> out;
        for (const draxel_testing::TransientRecord& r : draxel_testing::transients(kVp))
            if (r.mode == mode) out.insert(r.drawable);
        return out;
    }
    static std::set<const KvGiDrawable*> drawablesOf(const KvGeoTileSet& tiles) {
        std::set<const KvGiDrawable*> out;
        for (const KvGeoTileHandle& t : tiles) out.insert(t.get());
        return out;
    }

    // Scripts: a tile's answer, whether tile answers wait for the gate, whether the metadata
    // fails.
    void tileAnswer(const std::string& quadKey, const testsupport::Answer& answer) {
        std::lock_guard<std::mutex> guard(m_script->lock);
        m_script->scripted[quadKey] = answer;
    }
    void holdTiles(bool hold) {
        std::lock_guard<std::mutex> guard(m_script->lock);
        m_script->hold = hold;
    }
    void failMetadata(bool fails) {
        std::lock_guard<std::mutex> guard(m_script->lock);
        m_script->metadataFails = fails;
    }
    tilepipeline::Gate& gate() { return m_script->gate; }

    std::unique_ptr<KvGeoTileDownloadManager> m_downloads;
    std::unique_ptr<KvGeoMapManager> m_manager;
    int m_batches = 0;

private:
    // What the server's handlers read; shared with them, so that a handler still running when
    // the test ends finds it.
    struct Script {
        std::mutex lock;
        std::map<std::string, testsupport::Answer> scripted;
        bool hold = false;
        bool metadataFails = false;
        tilepipeline::Gate gate;
    };

    static testsupport::Answer serveTile(Script& script, const std::string& key) {
        bool hold;
        {
            std::lock_guard<std::mutex> guard(script.lock);
            auto it = script.scripted.find(key);
            if (it != script.scripted.end()) return it->second;
            hold = script.hold;
        }
        if (hold) script.gate.pass();
        return testsupport::Answer(200, solidPng(256, 256, tileColour(key)), "image/png");
    }

    std::shared_ptr<Script> m_script = std::make_shared<Script>();
};

}  // namespace mapmanager_test
