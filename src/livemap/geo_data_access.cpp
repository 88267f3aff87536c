/*
 * Finds the id of a database's geographic data and opens that object for the caller.
 */
#include "livemap/geo_data_access.h"

bool openGeoDataForRead(KvDbDatabase* database, KvDbObjectPointer<KvDbGeoData>& geoData) {
    KvDbObjectId id;
    if (!database || kvdbGetGeoDataObjId(database, id) != Drxl::eOk) return false;
    return geoData.open(id, KvDb::kForRead) == Drxl::eOk && geoData;
}
