// The sample imagery service: serves metadata, tiles and a logo on 127.0.0.1 until stopped.
//   imagery-server [--port N] [--out-dir DIR] [--key KEY] [--earth FILE] [--product-key PATH]
//                  [--tile-delay MS]
//                  [--page-dir DIR]   (the map page to set up; default: geo_map beside the program)

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "draxel/host_app.h"
#include "platform/utf8.h"
#include "imagery_service.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: imagery-server [--port N] [--out-dir DIR] [--key KEY] [--earth FILE] [--product-key PATH]"
                 " [--tile-delay MS] [--page-dir DIR]\n");
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    imagery::Options options;
    options.outDir = ".";
    options.productKey = platform::toUtf8(kvHostProductRegistryKey());
    {
        std::error_code ec;
        const auto beside = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "geo_map";
        if (!ec && std::filesystem::exists(beside / "geo_map.html")) options.pageDir = beside.string();
    }
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return usage();
        const std::string value = argv[++i];
        if (arg == "--port") {
            char* end = nullptr;
            long port = std::strtol(value.c_str(), &end, 10);
            if (*end || port < 0 || port > 65535) return usage();
            options.port = static_cast<int>(port);
        } else if (arg == "--out-dir") {
            options.outDir = value;
        } else if (arg == "--key") {
            options.key = value;
        } else if (arg == "--earth") {
            options.earthImage = value;
        } else if (arg == "--product-key") {
            options.productKey = value;
        } else if (arg == "--tile-delay") {
            char* end = nullptr;
            long ms = std::strtol(value.c_str(), &end, 10);
            if (*end || value.empty() || ms < 0 || ms > 600000) return usage();
            options.tileDelayMs = static_cast<int>(ms);
        } else if (arg == "--page-dir") {
            options.pageDir = value;
        } else {
            return usage();
        }
    }
    // SIGINT and SIGTERM are blocked in every thread (the service's threads inherit the mask)
    // and taken by the main thread alone with sigwait: a handler could run on any thread, and
    // a pause() in the main thread would then never return.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    imagery::ImageryService service(options);
    std::string error;
    if (!service.start(&error)) {
        std::fprintf(stderr, "imagery-server: %s\n", error.c_str());
        return 1;
    }
    std::printf("imagery-server: listening on https://%s\n", service.hostPort().c_str());
    std::printf("imagery-server: key %s\n", service.key().c_str());
    std::printf("imagery-server: certificate authority %s\n", service.caPath().c_str());
    if (!options.productKey.empty()) std::printf("imagery-server: registry file %s\n", service.registryPath().c_str());
    std::fflush(stdout);
    int received = 0;
    while (sigwait(&stopSignals, &received) != 0) {
    }
    service.stop();
    return 0;
}
