#pragma once
// The module's command table.

#include "app/pgx_app.h"

// The first of the thirteen rows of the module's command table (the last has no handler).
const KvGeoCommandEntry* geoCommandTable();
