#pragma once
// The module's command table.

#include "app/pgx_app.h"

// The first row of the command table, or null when the module has no commands.
const KvGeoCommandEntry* geoCommandTable();
