#pragma once
// The host's coordinate-system catalogue and point transformer, standing on PROJ and its
// EPSG database. "LL84" is WGS 84 longitude/latitude (EPSG 4326); every other system is
// identified as "EPSG:<code>". A lon/lat/alt point has x = longitude, y = latitude (degrees),
// z = altitude.

#include "draxel/ge.h"
#include "draxel/kv_core.h"

struct KvDbGeoDatum {
    KvString id;           // e.g. "EPSG:6326"
    KvString description;  // e.g. "World Geodetic System 1984"
};

struct KvDbGeoEllipsoid {
    KvString id;
    KvString description;
    double equatorialRadius = 0;  // metres
    double eccentricity = 0;
};

struct KvDbGeoExtents {
    KvGePoint2d min;  // (west longitude, south latitude), degrees
    KvGePoint2d max;  // (east longitude, north latitude), degrees
};

class DRAXEL_API KvDbGeoCoordinateSystem {
public:
    // Type codes; live maps accept only kProjected.
    enum Type : int { kTypeUnknown = 0, kTypeArbitrary = 1, kTypeGeographic = 2, kTypeProjected = 3 };

    // Creates the system of an id ("LL84", "EPSG:<code>") or of a definition text (WKT, as
    // answered by getWktRepresentation). eInvalidInput and a null object for anything the
    // catalogue does not hold. The caller deletes the object.
    static Drxl::ErrorStatus create(const KvString& idOrDefinition, KvDbGeoCoordinateSystem*& out);

    // Every catalogued projected system whose area of use holds the lon/lat point (z 0).
    // The caller deletes the objects.
    static Drxl::ErrorStatus createAll(const KvGePoint3d& lonLat, KvArray<KvDbGeoCoordinateSystem*>& out);

    virtual ~KvDbGeoCoordinateSystem();

    Drxl::ErrorStatus getId(KvString& id) const;
    Drxl::ErrorStatus getEpsgCode(int& code) const;
    Drxl::ErrorStatus getType(int& type) const;
    Drxl::ErrorStatus getDescription(KvString& description) const;
    // Unit code of the catalogue: 1 metre, 2 US survey foot, 4 international foot, 8 kilometre,
    // ..., 1001 degree (geographic systems); 0 for a unit the catalogue has no code for.
    Drxl::ErrorStatus getUnit(int& unitCode) const;
    // Drawing-unit code that matches the system's linear unit (6 metres, 2 feet, 21 US survey feet).
    Drxl::ErrorStatus getDrawingUnit(int& insunits) const;
    // Metres per unit of the system's linear unit (1 for geographic systems).
    Drxl::ErrorStatus getUnitScale(double& metresPerUnit) const;
    Drxl::ErrorStatus getDatum(KvDbGeoDatum& datum) const;
    Drxl::ErrorStatus getEllipsoid(KvDbGeoEllipsoid& ellipsoid) const;
    Drxl::ErrorStatus getGeodeticExtents(KvDbGeoExtents& extents) const;
    // Definition text (WKT2), which create() and KvDbGeoData::setCoordinateSystem accept.
    Drxl::ErrorStatus getWktRepresentation(KvString& wkt) const;

    struct Impl;
    explicit KvDbGeoCoordinateSystem(Impl* impl);
    const Impl* impl() const { return m_impl; }

private:
    KvDbGeoCoordinateSystem(const KvDbGeoCoordinateSystem&) = delete;
    KvDbGeoCoordinateSystem& operator=(const KvDbGeoCoordinateSystem&) = delete;
    Impl* m_impl;
};

class DRAXEL_API KvDbGeoCoordinateSystemTransformer {
public:
    // Source and target are ids or definition texts as accepted by KvDbGeoCoordinateSystem::create.
    static Drxl::ErrorStatus create(const KvString& sourceId, const KvString& targetId,
                                    KvDbGeoCoordinateSystemTransformer*& out);
    static Drxl::ErrorStatus transformPoint(const KvString& sourceId, const KvString& targetId,
                                            const KvGePoint3d& in, KvGePoint3d& out);
    virtual ~KvDbGeoCoordinateSystemTransformer();
    // Geographic points are (longitude, latitude, height); projected points (x, y, z) in the
    // system's unit. eTransformFailed when the point cannot be transformed.
    Drxl::ErrorStatus transformPoint(const KvGePoint3d& in, KvGePoint3d& out) const;

    struct Impl;
    explicit KvDbGeoCoordinateSystemTransformer(Impl* impl);
    const Impl* impl() const { return m_impl; }

private:
    KvDbGeoCoordinateSystemTransformer(const KvDbGeoCoordinateSystemTransformer&) = delete;
    KvDbGeoCoordinateSystemTransformer& operator=(const KvDbGeoCoordinateSystemTransformer&) = delete;
    Impl* m_impl;
};

// Metres per drawing unit for a host drawing-unit code (insunits); 1 for unitless (0) and
// unknown codes.
DRAXEL_API double kvdbUnitsToMetres(int insunits);

// The frame that ties a drawing to the ground: the pieces of a geographic data object that
// the lon/lat/alt transforms need. With a coordinate system the reference point is in the
// system's units; without one it is (longitude, latitude, altitude) and a local projection
// centred on it stands in for the system.
struct KvGeoFrame {
    KvString coordinateSystem;  // id or definition text; empty for none
    KvGePoint3d designPoint;
    KvGePoint3d referencePoint;
    KvGeVector3d upDirection{0, 0, 1};
    double northDirection = 0;  // radians, clockwise from the drawing's +Y axis
    double horizontalUnitScale = 1;  // metres per drawing unit
    double verticalUnitScale = 1;
};

// Exact inverses of each other (to rounding); eTransformFailed when the system cannot be
// made or the point cannot be transformed.
DRAXEL_API Drxl::ErrorStatus kvGeoFrameFromLonLatAlt(const KvGeoFrame& frame, const KvGePoint3d& lonLatAlt,
                                                     KvGePoint3d& drawingPoint);
DRAXEL_API Drxl::ErrorStatus kvGeoFrameToLonLatAlt(const KvGeoFrame& frame, const KvGePoint3d& drawingPoint,
                                                   KvGePoint3d& lonLatAlt);
