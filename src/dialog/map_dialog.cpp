#include "dialog/map_dialog.h"

// The map dialog is not built yet, so there is never one to delete.
void deleteMapDialog() {}
