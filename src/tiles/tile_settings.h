#pragma once
// The tile engine's settings: registry values under the host's product key.
//
//   NetworkTimeout              REG_DWORD  connect time-out and stall limit of blocking requests,
//                                          milliseconds (16000 when missing or 0)
//   ImageryMetadataHost         REG_SZ     host[:port] of the imagery metadata service (HTTPS)
//   MapProviderKey_<name>       REG_SZ     the imagery service key of the provider <name>
//                                          ("imagery"); empty or missing means no provider
//   CertificateAuthorityBundle  REG_SZ     PEM file of the authorities TLS peers must chain to;
//                                          empty or missing means the system's
//
// The service key is a secret: it goes into request URLs only and is never printed or logged.

#include <cstdint>
#include <string>

#include "draxel/kv_core.h"

namespace tiles_settings {

constexpr uint32_t kDefaultNetworkTimeoutMs = 16000;
constexpr size_t kMaxTileBytes = 4 * 1024 * 1024;

uint32_t networkTimeoutMs();
KvString imageryMetadataHost();
std::string mapProviderKey(const std::string& providerName);
KvString caBundlePath();

}  // namespace tiles_settings
