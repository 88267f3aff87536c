#pragma once
// Waiting for a viewport's live map from a script: the downloads run on the tile pipeline's
// threads, so a session pumps the host's run loop until the map has come in.

namespace draxel_cli {
class Session;
void addLiveMapDirectives(Session& session);
}  // namespace draxel_cli
