#pragma once
// MappixClient.pgx loaded into the host beside Mappix, and its operations found through the
// host's dynamic linker under its service.

#include "draxel/rx.h"
#include "draxel_testing/host_testing.h"
#include "modules/mappix_client.h"
#include "support/tile_pipeline_env.h"

namespace exports_test {

// Null when the host cannot load the client or the linker does not find it.
inline const mappix_client::Api* loadClient() {
    if (!kvrxLoadModule(L"MappixClient.pgx", false)) return nullptr;
    using ApiFn = const mappix_client::Api* (*)();
    auto api = reinterpret_cast<ApiFn>(
        kvrxDynamicLinker()->getSymbolAddress(mappix_client::kService, mappix_client::kApiSymbol));
    return api ? api() : nullptr;
}

using tilepipeline::pumpUntil;

}  // namespace exports_test
