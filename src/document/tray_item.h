#pragma once
// The status-bar tray item.

// The idle callback that repaints the tray item.
void trayItemIdleRepaint();
// Closes the tray item's balloons, removes it from the status bar and deletes it.
void destroyTrayItem();
