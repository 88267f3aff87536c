#pragma once
// The disk tile cache.

// Destroys the process-wide disk cache when it exists (its files, then its folder).
void destroyTileDiskCache();
