#pragma once
// Directives for the network stand-ins: the registry and the proxy credentials prompt.

namespace draxel_cli {
class Session;
void addNetworkDirectives(Session& session);
}  // namespace draxel_cli
