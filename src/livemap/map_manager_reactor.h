#pragma once
// The live-map reactor and the services it owns (the provider registry, the proxy cache).

// Creates the live-map services at module init, unless the host runs in background mode.
void createLiveMapServices();
// Destroys them at unload, joining the tile pipeline's threads.
void destroyLiveMapServices();
// Switches the live map of every visible viewport to the type its "GEOMAPMODE" holds, as the
// reactor's sync of one viewport does (not while the block editor is active).
void syncLiveMapsOfVisibleViewports();
