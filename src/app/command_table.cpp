#include "app/command_table.h"

// The commands are not built yet.
const KvGeoCommandEntry* geoCommandTable() { return nullptr; }
