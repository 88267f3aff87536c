/*
 * Builds a geographic data object from a spec and posts it to the model space of the working
 * database. It returns the new object's id, or an empty one when there is no database or a checked
 * step fails.
 */
#include "support/geo_data_fixture.h"

#include <memory>

namespace mappix_test {

KvDbObjectId addGeoData(const GeoDataSpec& spec) {
    KvDbDatabase* db = kvdbWorkingDatabase();
    if (!db) return {};
    auto geo = std::make_unique<KvDbGeoData>();
    geo->setBlockTableRecordId(db->modelSpaceId());
    KvGePoint3d reference(spec.longitude, spec.latitude, spec.altitude);
    if (!spec.coordinateSystem.empty()) {
        if (geo->setCoordinateSystem(spec.coordinateSystem) != Drxl::eOk) return {};
        // Converts longitude and latitude at height 0 and overwrites reference, so the altitude is
        // put back afterwards.
        if (KvDbGeoCoordinateSystemTransformer::transformPoint(L"LL84", spec.coordinateSystem,
                                                               KvGePoint3d(spec.longitude, spec.latitude, 0),
                                                               reference) != Drxl::eOk)
            return {};
        reference.z = spec.altitude;
    }
    geo->setReferencePoint(reference);
    geo->setDesignPoint(spec.designPoint);
    geo->setHorizontalUnits(spec.horizontalUnits);
    geo->setCoordinateType(spec.coordinateType);
    geo->setNorthDirectionVector(spec.northVector);
    KvDbObjectId id;
    if (geo->postToDb(id) != Drxl::eOk) return {};
    // Once posted, the object is closed, not deleted; on the earlier returns the unique_ptr
    // deletes it.
    geo.release()->close();
    return id;
}

}  // namespace mappix_test
