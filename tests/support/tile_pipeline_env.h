#pragma once
// Common ground of the tile-engine tests: libcurl initialised, no proxy in the environment, a
// registry with the test authority as the trusted one, a fresh disk cache per test, a gate that
// holds server answers back, and real tile images.

#include <cairo.h>
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <cstdlib>
#include <string>
#include <thread>

#include "draxel/host_app.h"
#include "draxel_testing/host_testing.h"
#include "platform/registry.h"
#include "support/https_server.h"
#include "tiles/providers/map_provider.h"
#include "tiles/pipeline/tile_disk_cache.h"
#include "tiles/core/tile_key.h"
#include "util/text/utf8.h"

namespace tilepipeline {

// Sets an environment variable for a scope and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// Waits until pred holds; fails the test after a generous limit instead of hanging it.
inline bool waitUntil(const std::function<bool()>& pred, int limitMs = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Runs the host's loop as the host does (posted tasks, then one idle pass) until pred holds.
inline bool pumpUntil(const std::function<bool()>& pred, int limitMs = 30000) {
    return waitUntil(
        [&] {
            draxel_testing::waitForPostedTasks(20);
            draxel_testing::pump();
            return pred();
        },
        limitMs);
}

// A tile-engine setting under the host's product key.
inline void setSetting(const std::wstring& name, const std::wstring& value) {
    platform::registrySetString(platform::RegistryHive::kMachine, kvHostProductRegistryKey(), name, value);
}
inline void setSetting(const std::wstring& name, uint32_t value) {
    platform::registrySetDword(platform::RegistryHive::kMachine, kvHostProductRegistryKey(), name, value);
}

inline testsupport::Answer answer(int status, const std::string& body, const std::string& type = "text/plain") {
    testsupport::Answer a;
    a.status = status;
    a.body = body;
    a.contentType = type;
    return a;
}

inline KvGeoTileKey aerial(const std::string& quadKey) { return KvGeoTileKey(kAerial, KvGeoQuadKey(quadKey)); }

// Tile URLs on a test server: 'A' plus the map type, then the quad key ("/B0231" is aerial 0231).
class ServerProvider : public KvGeoUrlProvider {
public:
    explicit ServerProvider(testsupport::HttpsTestServer& server) : m_server(server) {}
    std::string tileUrl(const KvGeoTileKey& key) override {
        const std::string& digits = key.quadKey;
        return m_server.url("/" + std::string(1, char('A' + int(key.mapType))) + digits);
    }

private:
    testsupport::HttpsTestServer& m_server;
};

// Holds every server handler that passes it until it is opened.
class Gate {
public:
    void pass() {
        std::unique_lock<std::mutex> guard(m_lock);
        ++m_waiting;
        m_changed.wait(guard, [this] { return m_open; });
    }
    void open() {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_open = true;
        }
        m_changed.notify_all();
    }
    int arrived() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_waiting;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_open = false;
    int m_waiting = 0;
};

class TileEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        static const bool curlReady = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
        ASSERT_TRUE(curlReady);
        for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy"})
            ::unsetenv(name);
        platform::registryClear();
        setSetting(L"CertificateAuthorityBundle", fromUtf8(testsupport::testAuthorityPemPath()));
        destroyTileDiskCache();
    }
    void TearDown() override {
        destroyTileDiskCache();
        platform::registryClear();
    }
};

// The surface's pixels as a PNG file's bytes; the surface is destroyed.
inline std::string pngOf(cairo_surface_t* surface) {
    std::string png;
    cairo_surface_write_to_png_stream(
        surface,
        [](void* closure, const unsigned char* bytes, unsigned int length) {
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(bytes), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &png);
    cairo_surface_destroy(surface);
    return png;
}

// A PNG whose pixel (r, c) has red r, green c and blue 7 (opaque), for checking crops.
inline std::string patternPng(int width, int height) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int r = 0; r < height; ++r) {
        auto* row = reinterpret_cast<uint32_t*>(data + r * stride);
        for (int c = 0; c < width; ++c) row[c] = 0xFF000000u | uint32_t(r & 0xFF) << 16 | uint32_t(c & 0xFF) << 8 | 7u;
    }
    cairo_surface_mark_dirty(surface);
    return pngOf(surface);
}

// An 8 by 8 gray JPEG that begins with its JFIF segment (FF D8 FF E0).
inline std::string jfifJpeg() {
    static const unsigned char bytes[] = {
0xff,0xd8,0xff,0xe0,0x00,0x10,0x4a,0x46,0x49,0x46,0x00,0x01,0x01,0x00,0x00,0x01,
0x00,0x01,0x00,0x00,0xff,0xdb,0x00,0x43,0x00,0x10,0x0b,0x0c,0x0e,0x0c,0x0a,0x10,
0x0e,0x0d,0x0e,0x12,0x11,0x10,0x13,0x18,0x28,0x1a,0x18,0x16,0x16,0x18,0x31,0x23,
0x25,0x1d,0x28,0x3a,0x33,0x3d,0x3c,0x39,0x33,0x38,0x37,0x40,0x48,0x5c,0x4e,0x40,
0x44,0x57,0x45,0x37,0x38,0x50,0x6d,0x51,0x57,0x5f,0x62,0x67,0x68,0x67,0x3e,0x4d,
0x71,0x79,0x70,0x64,0x78,0x5c,0x65,0x67,0x63,0xff,0xc0,0x00,0x0b,0x08,0x00,0x08,
0x00,0x08,0x01,0x01,0x11,0x00,0xff,0xc4,0x00,0x1f,0x00,0x00,0x01,0x05,0x01,0x01,
0x01,0x01,0x01,0x01,0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x01,0x02,0x03,0x04,
0x05,0x06,0x07,0x08,0x09,0x0a,0x0b,0xff,0xc4,0x00,0xb5,0x10,0x00,0x02,0x01,0x03,
0x03,0x02,0x04,0x03,0x05,0x05,0x04,0x04,0x00,0x00,0x01,0x7d,0x01,0x02,0x03,0x00,
0x04,0x11,0x05,0x12,0x21,0x31,0x41,0x06,0x13,0x51,0x61,0x07,0x22,0x71,0x14,0x32,
0x81,0x91,0xa1,0x08,0x23,0x42,0xb1,0xc1,0x15,0x52,0xd1,0xf0,0x24,0x33,0x62,0x72,
0x82,0x09,0x0a,0x16,0x17,0x18,0x19,0x1a,0x25,0x26,0x27,0x28,0x29,0x2a,0x34,0x35,
0x36,0x37,0x38,0x39,0x3a,0x43,0x44,0x45,0x46,0x47,0x48,0x49,0x4a,0x53,0x54,0x55,
0x56,0x57,0x58,0x59,0x5a,0x63,0x64,0x65,0x66,0x67,0x68,0x69,0x6a,0x73,0x74,0x75,
0x76,0x77,0x78,0x79,0x7a,0x83,0x84,0x85,0x86,0x87,0x88,0x89,0x8a,0x92,0x93,0x94,
0x95,0x96,0x97,0x98,0x99,0x9a,0xa2,0xa3,0xa4,0xa5,0xa6,0xa7,0xa8,0xa9,0xaa,0xb2,
0xb3,0xb4,0xb5,0xb6,0xb7,0xb8,0xb9,0xba,0xc2,0xc3,0xc4,0xc5,0xc6,0xc7,0xc8,0xc9,
0xca,0xd2,0xd3,0xd4,0xd5,0xd6,0xd7,0xd8,0xd9,0xda,0xe1,0xe2,0xe3,0xe4,0xe5,0xe6,
0xe7,0xe8,0xe9,0xea,0xf1,0xf2,0xf3,0xf4,0xf5,0xf6,0xf7,0xf8,0xf9,0xfa,0xff,0xda,
0x00,0x08,0x01,0x01,0x00,0x00,0x3f,0x00,0x6d,0x7f,0xff,0xd9,
    };
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// The same image whose first segment is marked as EXIF (FF D8 FF E1): a real JPEG that tiles
// do not take.
inline std::string exifJpeg() {
    std::string bytes = jfifJpeg();
    bytes[3] = static_cast<char>(0xE1);
    return bytes;
}

}  // namespace tilepipeline
