#pragma once
// A sample imagery service on loopback for the demo, the benchmarks and the integration tests:
// the imagery metadata of "Aerial", "AerialWithLabels" and "Road", 256-pixel JPEG tiles made
// on request (the Earth at low levels, a labelled grid with each tile's quad key deeper down)
// and a PNG brand logo, over HTTPS with a certificate made at start.

#include <memory>
#include <string>

namespace imagery {

struct Options {
    int port = 0;                 // 0: any free port
    std::string outDir;           // where the authority's certificate and the registry file go (made
                                  // when missing; the paths written name it in full)
    std::string key;              // the service key; empty: a random one
    std::string earthImage = "/usr/share/xplanet/images/earth.jpg";
    std::string productKey;       // registry key path the registry file names
    // The map dialog's page to set up against the service: its files are copied into outDir
    // with a configuration naming the service, and the registry file points GeoHtmlFolder
    // there. Empty: no page.
    std::string pageDir;
    // Connections served at once: every connection holds a thread while it is open, and the
    // tile pipeline alone keeps 40 open. Threads start as connections come, up to this many.
    int threads = 128;
    // Each tile answer waits this long first, like a distant server (a waiting answer holds one
    // of the threads).
    int tileDelayMs = 0;
};

class ImageryService {
public:
    explicit ImageryService(Options options);
    ~ImageryService();
    ImageryService(const ImageryService&) = delete;
    ImageryService& operator=(const ImageryService&) = delete;

    // Makes the certificates, makes outDir when missing, writes <outDir>/imagery-ca.pem (and registry.txt when a product
    // key is given, and the map page with geo_map_config.js when a page folder is given) and
    // starts serving. False with a message when any step fails.
    bool start(std::string* error);
    void stop();

    int port() const;
    std::string hostPort() const;
    const std::string& key() const;
    std::string caPath() const;
    std::string registryPath() const;
    // Tiles made so far (cache misses), and tile requests answered.
    int tilesMade() const;
    int tileRequests() const;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

// Frees the font caches the tile labels filled (Cairo's and fontconfig's), for leak checks at
// the end of a process that ran the service; no text may be drawn afterwards.
void releaseFontCaches();

}  // namespace imagery
