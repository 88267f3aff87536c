#include "tiles/core/tile_settings.h"

#include "util/module/registry_key.h"
#include "util/text/utf8.h"

namespace tiles_settings {

namespace {

// 0 would mean "wait for ever" to the transfer library, and so would a huge value in practice:
// both are brought inside the sane range instead of being taken as they stand.
uint32_t timeoutSetting(const wchar_t* name, uint32_t fallback) {
    uint32_t value = fallback;
    RegistryKey(name).getDword(value);
    if (value == 0) return fallback;
    return value < kMinTimeoutMs ? kMinTimeoutMs : value > kMaxTimeoutMs ? kMaxTimeoutMs : value;
}

}  // namespace

uint32_t networkTimeoutMs() { return timeoutSetting(L"NetworkTimeout", kDefaultNetworkTimeoutMs); }

uint32_t providerTimeoutMs() { return timeoutSetting(L"ProviderTimeout", kDefaultProviderTimeoutMs); }

KvString imageryMetadataHost() {
    KvString host;
    RegistryKey(L"ImageryMetadataHost").getString(host);
    return host;
}

std::string mapProviderKey(const std::string& providerName) {
    KvString key;
    RegistryKey(L"MapProviderKey_" + fromUtf8(providerName)).getString(key);
    return toUtf8(key);
}

KvString caBundlePath() {
    KvString path;
    RegistryKey(L"CertificateAuthorityBundle").getString(path);
    return path;
}

}  // namespace tiles_settings
