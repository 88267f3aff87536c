#include "document/tray_item.h"

// The tray item is not built yet: nothing to repaint or remove.
void trayItemIdleRepaint() {}
void destroyTrayItem() {}
