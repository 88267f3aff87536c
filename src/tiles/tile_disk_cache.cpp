#include "tiles/tile_disk_cache.h"

// The disk cache is not built yet, so there is never one to destroy.
void destroyTileDiskCache() {}
