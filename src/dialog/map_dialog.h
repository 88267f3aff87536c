#pragma once
// The map dialog.

// Deletes the map dialog when it exists (quit and unload).
void deleteMapDialog();
