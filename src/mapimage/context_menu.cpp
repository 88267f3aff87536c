#include "mapimage/context_menu.h"

// The map-image context menu is not built yet.
void registerMapImageContextMenu(void*) {}
void unregisterMapImageContextMenu() {}
