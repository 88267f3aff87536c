/*
 * Reads the tile engine's settings through a new RegistryKey on each call and keeps nothing
 * between calls.
 */
#include "tiles/tile_settings.h"

#include "util/registry_key.h"
#include "util/utf8.h"

namespace tiles_settings {

uint32_t networkTimeoutMs() {
    // Filled in beforehand because the outcome of the read is not checked.
    uint32_t value = kDefaultNetworkTimeoutMs;
    RegistryKey(L"NetworkTimeout").getDword(value);
    // 0 would mean "wait for ever" to the transfer library.
    return value ? value : kDefaultNetworkTimeoutMs;
}

KvString imageryMetadataHost() {
    KvString host;
    RegistryKey(L"ImageryMetadataHost").getString(host);
    return host;
}

std::string mapProviderKey(const std::string& providerName) {
    KvString key;
    // For the provider "imagery" the value read is MapProviderKey_imagery.
    RegistryKey(L"MapProviderKey_" + fromUtf8(providerName)).getString(key);
    return toUtf8(key);
}

KvString caBundlePath() {
    KvString path;
    RegistryKey(L"CertificateAuthorityBundle").getString(path);
    return path;
}

}  // namespace tiles_settings
