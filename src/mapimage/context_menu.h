#pragma once
// The context menu of map-image objects.

void registerMapImageContextMenu(void* appId);
void unregisterMapImageContextMenu();
