#pragma once
// The live map's way to a drawing's geographic data.

#include "draxel/db.h"
#include "draxel/geo_data.h"

// Opens the database's geographic data object for read; false when there is no database, no
// such object, or it cannot be opened.
bool openGeoDataForRead(KvDbDatabase* database, KvDbObjectPointer<KvDbGeoData>& geoData);
