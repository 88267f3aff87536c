#pragma once
// The drawing's geographic data object: where the drawing lies on the earth.

#include "draxel/db.h"
#include "draxel/geo_cs.h"

class DRAXEL_API KvDbGeoData : public KvDbObject {
public:
    static KvRxClass* desc();
    KvRxClass* isA() const override;

    enum TypeOfCoordinates : int { kCoordTypUnknown = 0, kCoordTypLocal = 1, kCoordTypGrid = 2, kCoordTypGeographic = 3 };
    enum ScaleEstimationMethod : int { kScaleEstMethodNone = 0, kScaleEstMethodUnity = 1, kScaleEstMethodUserDefined = 2,
                                       kScaleEstMethodReferencePoint = 3, kScaleEstMethodPrismoidal = 4 };

    KvDbGeoData();

    KvDbObjectId blockTableRecordId() const { return m_block; }
    KvGePoint3d designPoint() const { return m_designPoint; }
    KvGePoint3d referencePoint() const { return m_referencePoint; }
    KvGeVector3d upDirection() const { return m_upDirection; }
    // North angle in radians, clockwise from the drawing's +Y axis.
    double northDirection() const;
    KvGeVector3d northDirectionVector() const { return m_northVector; }
    int horizontalUnits() const { return m_horizontalUnits; }
    int verticalUnits() const { return m_verticalUnits; }
    // Metres per drawing unit.
    double horizontalUnitScale() const;
    double verticalUnitScale() const;
    int coordinateType() const { return m_coordinateType; }
    // The coordinate system's id; empty for none.
    KvString coordinateSystem() const { return m_csId; }
    // The definition text given to setCoordinateSystem.
    const KvString& coordinateSystemDefinition() const { return m_csDefinition; }
    bool doSeaLevelCorrection() const { return m_seaLevelCorrection; }
    int scaleEstimationMethod() const { return m_scaleEstimation; }
    double coordinateProjectionRadius() const { return m_projectionRadius; }
    const KvString& geoRSSTag() const { return m_geoRSS; }

    Drxl::ErrorStatus setBlockTableRecordId(KvDbObjectId id);
    // Accepts an id or a definition text that the catalogue knows; an empty text clears it.
    Drxl::ErrorStatus setCoordinateSystem(const KvString& definition);
    Drxl::ErrorStatus setCoordinateType(int type);
    Drxl::ErrorStatus setHorizontalUnits(int units);
    // Metres per drawing unit given outright (a negative or not finite scale is refused); the
    // next setHorizontalUnits takes the unit's scale again.
    Drxl::ErrorStatus setHorizontalUnitScale(double scale);
    Drxl::ErrorStatus setVerticalUnits(int units);
    Drxl::ErrorStatus setDesignPoint(const KvGePoint3d& p);
    Drxl::ErrorStatus setReferencePoint(const KvGePoint3d& p);
    Drxl::ErrorStatus setUpDirection(const KvGeVector3d& v);
    Drxl::ErrorStatus setNorthDirectionVector(const KvGePoint2d& v);
    Drxl::ErrorStatus setDoSeaLevelCorrection(bool on);
    Drxl::ErrorStatus setScaleEstimationMethod(int method);
    Drxl::ErrorStatus setCoordinateProjectionRadius(double radius);
    Drxl::ErrorStatus setGeoRSSTag(const KvString& tag);

    // Lon/lat/alt point (x longitude, y latitude in degrees, z altitude) to drawing point and back.
    Drxl::ErrorStatus transformFromLonLatAlt(const KvGePoint3d& lonLatAlt, KvGePoint3d& drawing) const;
    Drxl::ErrorStatus transformFromLonLatAlt(double lon, double lat, double alt, double& x, double& y, double& z) const;
    Drxl::ErrorStatus transformToLonLatAlt(const KvGePoint3d& drawing, KvGePoint3d& lonLatAlt) const;

    // Adds the object to the block's database and makes it the drawing's geographic data.
    // The object stays open for write.
    Drxl::ErrorStatus postToDb(KvDbObjectId& id);
    Drxl::ErrorStatus eraseFromDb();

private:
    KvGeoFrame frame() const;
    KvDbObjectId m_block;
    KvGePoint3d m_designPoint, m_referencePoint;
    KvGeVector3d m_upDirection{0, 0, 1};
    KvGeVector3d m_northVector{0, 1, 0};
    int m_horizontalUnits = 0, m_verticalUnits = 0, m_coordinateType = kCoordTypUnknown;
    double m_horizontalScale = -1;  // given outright when not negative
    KvString m_csId, m_csDefinition;
    bool m_seaLevelCorrection = false;
    int m_scaleEstimation = kScaleEstMethodNone;
    double m_projectionRadius = 0;
    KvString m_geoRSS;
};

// 0 (eOk) exactly when the drawing has a geographic data object; id opens as KvDbGeoData.
DRAXEL_API Drxl::ErrorStatus kvdbGetGeoDataObjId(KvDbDatabase* db, KvDbObjectId& id);
// Asks the host to redraw its geographic marker (recorded).
DRAXEL_API void kvedUpdateGeoMarker(bool flag);
