#pragma once
// The tile engine's settings: registry values under the host's product key.
//
//   NetworkTimeout              REG_DWORD  connect time-out and stall limit (no byte for this
//                                          long) of every request, blocking and tile transfers,
//                                          milliseconds (16000 when missing or 0); taken inside
//                                          1000 to 120000, nearer bound for a value outside
//   ProviderTimeout             REG_DWORD  the whole of one blocking request of a provider
//                                          (metadata, logo, tile-server probe), which runs on the
//                                          main thread, milliseconds (8000 when missing or 0);
//                                          taken inside 1000 to 120000 as well
//   ImageryMetadataHost         REG_SZ     host[:port] of the imagery metadata service (HTTPS)
//   MapProviderKey_<name>       REG_SZ     the imagery service key of the provider <name>
//                                          ("imagery"); empty or missing means no provider
//   CertificateAuthorityBundle  REG_SZ     PEM file of the authorities TLS peers must chain to;
//                                          empty or missing means the system's
//
// The service key is a secret: it goes into request URLs only and is never printed or logged.

#include <cstddef>
#include <cstdint>
#include <string>

#include "draxel/kv_core.h"

namespace tiles_settings {

constexpr uint32_t kDefaultNetworkTimeoutMs = 16000;
constexpr uint32_t kDefaultProviderTimeoutMs = 8000;
// Any time-out setting is taken inside these: 0xFFFFFFFF ms must not mean "for ever" and a
// few milliseconds must not fail every request.
constexpr uint32_t kMinTimeoutMs = 1000;
constexpr uint32_t kMaxTimeoutMs = 120000;

// What one answer of a service may cost at most. An answer past its cap fails like a broken
// transfer; a tile image wider or higher than the pixel ceiling fails from its header, whatever
// the metadata claims (no real imagery tile comes near either).
constexpr size_t kMaxTileBytes = 4 * 1024 * 1024;
constexpr int kMaxTilePixels = 1024;
constexpr size_t kMaxMetadataBytes = 2 * 1024 * 1024;
constexpr size_t kMaxLogoBytes = 2 * 1024 * 1024;
constexpr int kMaxLogoPixels = 1024;

uint32_t networkTimeoutMs();
uint32_t providerTimeoutMs();
KvString imageryMetadataHost();
std::string mapProviderKey(const std::string& providerName);
KvString caBundlePath();

}  // namespace tiles_settings
