#pragma once
// The map-image object of the geographic object enabler ("KvGeoLocationOE.kcm") and its
// utility classes. The classes exist once that module is loaded.

#include <algorithm>

#include "draxel/db.h"
#include "draxel/db_extents.h"
#include "draxel/gi_image.h"
#include "draxel/geo_map_types.h"

struct KvCmColor {
    uint8_t red = 255, green = 255, blue = 255;
    bool operator==(const KvCmColor&) const = default;
};

class KvDbGeoMap;

// Implemented by the module's editor reactor: the object enabler asks it whether map images
// may be updated and has it recapture an image.
class IKvGeoLocationEventReactor {
public:
    virtual bool canUpdateMapImage(bool printMessages) = 0;
    virtual bool onMapImageUpdate(KvDbGeoMap* map, int lodOffset, KvGeoMapType type, int* optimise) = 0;
    virtual bool isLivePreviewStarted() = 0;

protected:
    ~IKvGeoLocationEventReactor() = default;
};

// The part of a map-image object that holds its picture.
class DRAXEL_API GeoMapImp {
public:
    GeoMapImp() = default;
    ~GeoMapImp();
    GeoMapImp(const GeoMapImp&) = delete;
    GeoMapImp& operator=(const GeoMapImp&) = delete;

    void setAttributions(const KvArray<KvString>* texts, const KvGePoint3d& position, const KvCmColor& color,
                         double textHeight);
    // Takes the image's pixels (an array allocation; the earlier ones are freed unless they are
    // the same), drawn at origin with the given size in drawing units: a captured map is not
    // copied once more.
    void setImage(const KvGiImageBGRA32& image, const KvGePoint3d& origin, const KvGeVector3d& width,
                  const KvGeVector3d& height);
    bool setBoundary(const KvArray<KvGePoint3d>& points);
    void setLOD(unsigned level) { m_lod = level; }
    void setImageDefId(KvDbObjectId id) { m_imageDef = id; }

    const KvGiImageBGRA32& image() const { return m_image; }
    const KvGePoint3d& origin() const { return m_origin; }
    const KvGeVector3d& widthVector() const { return m_width; }
    const KvGeVector3d& heightVector() const { return m_height; }
    const KvArray<KvGePoint3d>& boundary() const { return m_boundary; }
    const KvArray<KvString>& attributions() const { return m_attributions; }
    const KvGePoint3d& attributionPosition() const { return m_attrPosition; }
    const KvCmColor& attributionColor() const { return m_attrColor; }
    double attributionHeight() const { return m_attrHeight; }
    unsigned LOD() const { return m_lod; }
    KvDbObjectId imageDefId() const { return m_imageDef; }

private:
    KvGiImageBGRA32 m_image;
    KvGePoint3d m_origin;
    KvGeVector3d m_width, m_height;
    KvArray<KvGePoint3d> m_boundary;
    KvArray<KvString> m_attributions;
    KvGePoint3d m_attrPosition;
    KvCmColor m_attrColor;
    double m_attrHeight = 0;
    unsigned m_lod = 0;
    KvDbObjectId m_imageDef;
};

class DRAXEL_API KvDbGeoMap : public KvDbEntity {
public:
    static KvRxClass* desc();
    KvRxClass* isA() const override;

    KvDbGeoMap();
    KvDbGeoMap(KvGeoMapType type, KvGeoMapResolution resolution, unsigned level);
    ~KvDbGeoMap() override;

    KvGeoMapType mapType() const { return m_type; }
    KvGeoMapResolution resolution() const { return m_resolution; }
    unsigned LOD() const;
    // Changing the type or the resolution of an object in a drawing recaptures its image
    // (not during a live preview).
    Drxl::ErrorStatus setMapType(KvGeoMapType type);
    Drxl::ErrorStatus setResolution(KvGeoMapResolution resolution);
    // Recaptures the image through the geo event reactor; 1 when it was updated. When the
    // reactor took the optimal resolution, an object open for write takes it as its own.
    int updateMapImage(int optimise);
    // The clip outline: a closed loop of 5 points, the first repeated.
    virtual Drxl::ErrorStatus getVertices(KvArray<KvGePoint3d>& vertices) const;
    // In a drawing: the image on its boundary, clipped to it, and the attribution texts.
    bool worldDraw(KvGiWorldDraw* wd) override;

    GeoMapImp* imp() { return &m_imp; }
    const GeoMapImp* imp() const { return &m_imp; }

private:
    void recaptureAfterChange();
    KvGeoMapType m_type = kAerial;
    KvGeoMapResolution m_resolution = kResolutionOptimal;
    GeoMapImp m_imp;
};

// The image definition a map-image object refers to.
class DRAXEL_API KvDbGeoMapDef : public KvDbObject {
public:
    static KvRxClass* desc();
    KvRxClass* isA() const override;
    KvDbObjectId mapId() const { return m_map; }
    void setMapId(KvDbObjectId id) { m_map = id; }

private:
    KvDbObjectId m_map;
};

class KvGiDrawable;
class KvGsManager;

class DRAXEL_API KvGeoMapUtil {
public:
    // Adds a new image definition for the map-image object (which must be in a database) and
    // answers its id; the definition stays open for write when keepOpen is set.
    static Drxl::ErrorStatus createGeoMapDef(KvDbObjectId mapId, KvDbObjectId& defId, bool keepOpen);
    // True when the current drawing holds map-image objects that are not erased.
    static bool hasGeomapImage();
    // Process flag: the online-map access gate has run.
    static bool hasRunCanUseMaps();
    static void setHasRunCanUseMaps(bool value);
};

class DRAXEL_API KvGeoImageUtil {
public:
    // Renders the drawables over the extents into an image of the given pixel size. They are
    // drawn on several threads at once, each into its own band of rows: their draw only reads.
    static bool generateImageFromLiveMapTiles(KvGsManager* manager, const KvArray<KvGiDrawable*>& drawables,
                                              const KvDbExtents& extents, unsigned pixelWidth, unsigned pixelHeight,
                                              KvGiImageBGRA32& image, KvGePoint3d& origin, KvGeVector3d& width,
                                              KvGeVector3d& height);
};

class DRAXEL_API KvGeoEventReactorMgr {
public:
    static void setGeoEventReactor(IKvGeoLocationEventReactor* reactor);
    static IKvGeoLocationEventReactor* geoEventReactor();
};
