/*
 * Answers questions about the current document's coordinate system and units, opening the
 * geographic data afresh for each question that needs it and keeping no state between calls.
 * Support for live maps is decided in steps: the system must be creatable and projected, and then
 * both inset corners of its area of use must transform from longitude/latitude. The unit proposal
 * goes from the geographic data to its coordinate system and then to the database's own settings.
 * Raw pointers filled by the create calls are owned here and go into a unique_ptr or are deleted.
 */
#include "util/host/cs_helpers.h"

#include <algorithm>
#include <cmath>

#include "draxel/documents.h"

namespace {

// The web map's latitude limit: the tile pyramid is square only up to here.
constexpr double kMaxMapLatitude = 85.05112878;
// Corners exactly on the boundary of an area of use may fail to transform.
constexpr double kExtentsInset = 0.01;

// WGS 84, for systems that do not answer an ellipsoid.
constexpr double kWgs84Radius = 6378137.0;
constexpr double kWgs84Eccentricity = 0.08181919092890674;

KvDbDatabase* currentDatabase() {
    KvApDocument* doc = kvDocManagerPtr()->curDocument();
    return doc ? doc->database() : nullptr;
}

}  // namespace

bool openCurrentGeoData(KvDbObjectPointer<KvDbGeoData>& geoData) {
    // Whatever the caller's pointer held is closed first, so it can be reused, and a missing
    // database or data object leaves it closed.
    geoData.close();
    KvDbDatabase* db = currentDatabase();
    if (!db) return false;
    KvDbObjectId id;
    if (kvdbGetGeoDataObjId(db, id) != Drxl::eOk) return false;
    return geoData.open(id, KvDb::kForRead) == Drxl::eOk;
}

bool hasGeoCoordinateSystem() {
    KvDbObjectPointer<KvDbGeoData> geoData;
    return openCurrentGeoData(geoData);
}

bool isCurrentCoordinateSystemSupported() {
    KvDbDatabase* db = currentDatabase();
    if (!db) return false;
    // Uses the id stored in the database, not the geographic data object; an empty id counts as
    // unsupported.
    return isCoordinateSystemSupported(db->geoCoordinateSystemId());
}

bool isCoordinateSystemSupported(const KvString& csId) {
    if (csId.empty()) return false;
    KvDbGeoCoordinateSystem* raw = nullptr;
    KvDbGeoCoordinateSystem::create(csId, raw);
    std::unique_ptr<KvDbGeoCoordinateSystem> cs(raw);
    // The status of create is not looked at; the pointer alone tells whether there is a system to
    // examine.
    if (!cs) return false;
    int type = KvDbGeoCoordinateSystem::kTypeUnknown;
    if (cs->getType(type) != Drxl::eOk || type != KvDbGeoCoordinateSystem::kTypeProjected) return false;
    return canTransformExtentsToLL84(cs.get());
}

// Clamping comes before the inset, so corners at the map's limits end up just inside them. For a
// whole-world box, longitudes -180 and 180 become -179.99 and 179.99, and latitudes -90 and 90
// become about -85.041 and 85.041.
void insetGeodeticExtents(const KvDbGeoExtents& extents, KvGePoint3d& lowerLeft, KvGePoint3d& upperRight) {
    auto lon = [](double v) { return std::clamp(v, -180.0, 180.0); };
    auto lat = [](double v) { return std::clamp(v, -kMaxMapLatitude, kMaxMapLatitude); };
    lowerLeft = KvGePoint3d(lon(extents.min.x) + kExtentsInset, lat(extents.min.y) + kExtentsInset, 0);
    upperRight = KvGePoint3d(lon(extents.max.x) - kExtentsInset, lat(extents.max.y) - kExtentsInset, 0);
}

bool canTransformExtentsToLL84(const KvDbGeoCoordinateSystem* cs) {
    if (!cs) return false;
    KvDbGeoExtents extents;
    KvString id;
    if (cs->getGeodeticExtents(extents) != Drxl::eOk || cs->getId(id) != Drxl::eOk) return false;
    KvGePoint3d lowerLeft, upperRight;
    insetGeodeticExtents(extents, lowerLeft, upperRight);
    KvDbGeoCoordinateSystemTransformer* raw = nullptr;
    KvDbGeoCoordinateSystemTransformer::create(L"LL84", id, raw);
    std::unique_ptr<KvDbGeoCoordinateSystemTransformer> transformer(raw);
    if (!transformer) return false;
    KvGePoint3d out;
    // Both corners must succeed; the transformed coordinates themselves are dropped.
    return transformer->transformPoint(lowerLeft, out) == Drxl::eOk &&
           transformer->transformPoint(upperRight, out) == Drxl::eOk;
}

bool getGeoDataCoordinateSystem(const KvDbGeoData* geoData, std::unique_ptr<KvDbGeoCoordinateSystem>& cs) {
    if (!geoData) return false;
    KvString definition = geoData->coordinateSystem();
    // The definition text is only a fallback for an empty coordinateSystem; when both are empty
    // there is nothing to create from.
    if (definition.empty()) definition = geoData->coordinateSystemDefinition();
    if (definition.empty()) return false;
    KvDbGeoCoordinateSystem* raw = nullptr;
    if (KvDbGeoCoordinateSystem::create(definition, raw) != Drxl::eOk || !raw) {
        // Covers a create that reports failure yet has set raw; deleting null does nothing.
        delete raw;
        return false;
    }
    cs.reset(raw);
    return true;
}

double meridianRadiusOfCurvature(const KvDbGeoCoordinateSystem* cs, double latitude) {
    double a = kWgs84Radius, e = kWgs84Eccentricity;
    KvDbGeoEllipsoid ellipsoid;
    // An ellipsoid with an empty id counts as not answered, so the WGS 84 values stand. Radius and
    // eccentricity are replaced together, never mixed between two ellipsoids.
    if (cs && cs->getEllipsoid(ellipsoid) == Drxl::eOk && !ellipsoid.id.empty()) {
        a = ellipsoid.equatorialRadius;
        e = ellipsoid.eccentricity;
    }
    // The formula is a(1 - e²) / (1 - e² sin²φ)^1.5. On WGS 84 it gives about 6335439 m at the
    // equator and 6399594 m at the poles.
    double s = std::sin(latitude);
    double d = std::pow(1.0 - e * e * s * s, 1.5);
    // An eccentricity of 1 at a pole would make d zero; the equatorial radius is answered instead
    // of dividing by it.
    if (std::fabs(d) < 1e-6) return a;
    return a * (1.0 - e * e) / d;
}

int effectiveHorizontalUnits(const KvArray<int>& acceptable) {
    auto accepted = [&](int unit) { return std::find(acceptable.begin(), acceptable.end(), unit) != acceptable.end(); };
    {
        // The inner block ends the life of geoData and cs before the database settings are
        // consulted.
        KvDbObjectPointer<KvDbGeoData> geoData;
        if (openCurrentGeoData(geoData)) {
            // A unit the data already carries wins, listed or not.
            if (int units = geoData->horizontalUnits(); units != 0) return units;
            std::unique_ptr<KvDbGeoCoordinateSystem> cs;
            int drawingUnit = 0;
            if (getGeoDataCoordinateSystem(geoData.object(), cs) && cs->getDrawingUnit(drawingUnit) == Drxl::eOk &&
                accepted(drawingUnit))
                return drawingUnit;
        }
    }
    KvDbDatabase* db = currentDatabase();
    if (!db) return 6;
    // Reached when the geographic data gave no unit. An insunits value outside the list is passed
    // over and measurement decides: with measurement 1, for instance, the answer is 6.
    if (accepted(db->insunits())) return db->insunits();
    switch (db->measurement()) {
        case 0: return 2;
        case 1: return 6;
        default: return 0;
    }
}
