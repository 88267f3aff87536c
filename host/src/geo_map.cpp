// The geographic object enabler's map-image object and utilities.

#include <algorithm>
#include <cstring>

#include "draxel/documents.h"
#include "draxel/geo_map.h"
#include "draxel_testing/map_images.h"
#include "host_state.h"

using namespace draxel_host;

namespace {
// Not owned: it is never deleted here, so whoever sets the reactor must keep it alive until it is
// replaced or cleared. While it is null, maps are not updated.
IKvGeoLocationEventReactor* g_geoEventReactor = nullptr;
bool g_hasRunCanUseMaps = false;
}  // namespace

void draxelClearGeoEventReactor() { g_geoEventReactor = nullptr; }
void draxelResetGeoMapProcessFlags() {
    draxelClearGeoEventReactor();
    g_hasRunCanUseMaps = false;
}

// The pixels are this object's own copy, allocated in setImage.
GeoMapImp::~GeoMapImp() { delete[] m_image.pixels; }

void GeoMapImp::setAttributions(const KvArray<KvString>* texts, const KvGePoint3d& position, const KvCmColor& color,
                                double textHeight) {
    // A null list clears the attributions; position, color and height are taken over all the same.
    m_attributions = texts ? *texts : KvArray<KvString>();
    m_attrPosition = position;
    m_attrColor = color;
    m_attrHeight = textHeight;
}

void GeoMapImp::setImage(const KvGiImageBGRA32& image, const KvGePoint3d& origin, const KvGeVector3d& width,
                         const KvGeVector3d& height) {
    // The new copy is made before the old pixels are freed, so an image that refers to this
    // object's own buffer can still be read, and a failed allocation leaves the old picture in
    // place.
    KvGiPixelBGRA32* copy = nullptr;
    if (image.pixels && image.width && image.height) {
        // Widened before multiplying: 65536 by 65536 pixels make 4294967296, which does not fit in
        // 32 bits.
        size_t n = size_t(image.width) * image.height;
        copy = new KvGiPixelBGRA32[n];
        std::memcpy(copy, image.pixels, n * sizeof(KvGiPixelBGRA32));
    }
    delete[] m_image.pixels;
    // Null pixels or a zero side give an empty image, while the origin and the two vectors below
    // are still replaced.
    m_image = copy ? KvGiImageBGRA32(copy, image.width, image.height) : KvGiImageBGRA32();
    m_origin = origin;
    m_width = width;
    m_height = height;
}

// The outline is kept as a closed loop (first point repeated), as the vertices query answers
// it: four corners give five points.
bool GeoMapImp::setBoundary(const KvArray<KvGePoint3d>& points) {
    // Counts distinct corners by leaving out a repeated first point. Four points with the last
    // equal to the first count as 3 and pass; three such points count as 2 and are refused, with
    // the old outline kept.
    bool closed = points.size() > 1 && points.front() == points.back();
    if (points.size() - (closed ? 1 : 0) < 3) return false;
    m_boundary = points;
    if (!(m_boundary.front() == m_boundary.back())) m_boundary.push_back(m_boundary.front());
    return true;
}

KvRxClass* KvDbGeoMap::desc() {
    static KvRxClass cls(L"KvDbGeoMap", KvDbEntity::desc(), 0, 0, 0, []() -> KvRxObject* { return new KvDbGeoMap(); },
                         L"GEOMAPIMAGE", L"KvGeoLocationOE");
    return &cls;
}
KvRxClass* KvDbGeoMap::isA() const { return desc(); }

KvDbGeoMap::KvDbGeoMap() = default;
KvDbGeoMap::KvDbGeoMap(KvGeoMapType type, KvGeoMapResolution resolution, unsigned level)
    : m_type(type), m_resolution(resolution) {
    m_imp.setLOD(level);
}
KvDbGeoMap::~KvDbGeoMap() = default;

unsigned KvDbGeoMap::LOD() const { return m_imp.LOD(); }

// A change of a map image in a drawing recaptures its picture, except while the change is
// only previewed: hovering over a value must not download a map.
void KvDbGeoMap::recaptureAfterChange() {
    // A map that is not yet in a drawing has nothing to recapture, and without a reactor there is
    // nobody to fetch the picture.
    if (!database() || !g_geoEventReactor || g_geoEventReactor->isLivePreviewStarted()) return;
    updateMapImage(0);
}

Drxl::ErrorStatus KvDbGeoMap::setMapType(KvGeoMapType type) {
    // Comes before the range check, so even a call with a bad value needs the object open for
    // write.
    assertWriteEnabled();
    // The range test relies on the enumerators running without gaps from kAerial to kHybrid.
    if (type < kAerial || type > kHybrid) return Drxl::eInvalidInput;
    m_type = type;
    recaptureAfterChange();
    return Drxl::eOk;
}

Drxl::ErrorStatus KvDbGeoMap::setResolution(KvGeoMapResolution resolution) {
    assertWriteEnabled();
    if (resolution < kResolutionCoarse || resolution > kResolutionFiner) return Drxl::eInvalidInput;
    m_resolution = resolution;
    recaptureAfterChange();
    return Drxl::eOk;
}

// Has the reactor fetch the picture and answers 1 if it did, 0 if it refused or none is set. The
// request is logged only when there is a reactor.
int KvDbGeoMap::updateMapImage(int optimise) {
    if (!g_geoEventReactor) return 0;
    // Goes in as the caller's request and comes back as the reactor's report, so it is a copy and
    // the log keeps the value that was asked for.
    int flag = optimise;
    record(L"updateMapImage " + std::to_wstring(objectId().handle()) + L" " + std::to_wstring(optimise));
    if (!g_geoEventReactor->onMapImageUpdate(this, static_cast<int>(m_resolution), m_type, &flag)) return 0;
    // The reactor says it took the optimal resolution (asked for, or the only one the area
    // allows): the object now has it.
    if (flag != 0 && m_resolution != kResolutionOptimal && isWriteEnabled()) {
        assertWriteEnabled();
        // Set directly: setResolution would call recaptureAfterChange and so ask the reactor for a
        // second update from within this one.
        m_resolution = kResolutionOptimal;
    }
    return 1;
}

// Without an outline the caller's array stays as it was and the answer is eNotApplicable.
Drxl::ErrorStatus KvDbGeoMap::getVertices(KvArray<KvGePoint3d>& vertices) const {
    const auto& b = m_imp.boundary();
    if (b.empty()) return Drxl::eNotApplicable;
    vertices = b;
    if (!(vertices.front() == vertices.back())) vertices.push_back(vertices.front());
    return Drxl::eOk;
}

KvRxClass* KvDbGeoMapDef::desc() {
    static KvRxClass cls(L"KvDbGeoMapDef", KvDbObject::desc(), 0, 0, 0, nullptr, L"GEOMAPIMAGEDEF", L"KvGeoLocationOE");
    return &cls;
}
KvRxClass* KvDbGeoMapDef::isA() const { return desc(); }

// Creates a definition that refers to the map and is owned by it. defId is written only on
// success.
Drxl::ErrorStatus KvGeoMapUtil::createGeoMapDef(KvDbObjectId mapId, KvDbObjectId& defId, bool keepOpen) {
    KvDbDatabase* db = mapId.database();
    if (!db) return Drxl::eNoDatabase;
    KvDbObject* map = db->objectOf(mapId.handle());
    // The id may name an erased object or one of another class, so both are ruled out before
    // anything is allocated.
    if (!map || map->isErased() || !dynamic_cast<KvDbGeoMap*>(map)) return Drxl::eInvalidInput;
    auto* def = new KvDbGeoMapDef();
    def->setMapId(mapId);
    KvDbObjectId id;
    Drxl::ErrorStatus es = db->addKvDbObject(id, def);
    // The database has not taken the object over when adding fails, so it is still ours to delete.
    if (es != Drxl::eOk) {
        delete def;
        return es;
    }
    def->setOwnerId(mapId);
    // With keepOpen the new definition stays open and the caller has to close it.
    if (!keepOpen) def->close();
    defId = id;
    return Drxl::eOk;
}

bool KvGeoMapUtil::hasGeomapImage() {
    KvDbDatabase* db = kvdbWorkingDatabase();
    if (!db) return false;
    bool found = false;
    db->forEachObject([&](KvDbObject* obj) {
        // The walk cannot be stopped early, so found only spares the remaining objects the tests.
        if (!found && !obj->isErased() && dynamic_cast<KvDbGeoMap*>(obj)) found = true;
    });
    return found;
}

bool KvGeoMapUtil::hasRunCanUseMaps() { return g_hasRunCanUseMaps; }
void KvGeoMapUtil::setHasRunCanUseMaps(bool value) { g_hasRunCanUseMaps = value; }

bool KvGeoImageUtil::generateImageFromLiveMapTiles(KvGsManager*, const KvArray<KvGiDrawable*>&, const KvDbExtents&,
                                                   unsigned, unsigned, KvGiImageBGRA32&, KvGePoint3d&, KvGeVector3d&,
                                                   KvGeVector3d&) {
    // Needs the viewport renderer, which comes with map-image capture.
    return false;
}

// Replaces the previous reactor without telling it; null switches map updates off.
void KvGeoEventReactorMgr::setGeoEventReactor(IKvGeoLocationEventReactor* reactor) {
    g_geoEventReactor = reactor;
    record(reactor ? L"setGeoEventReactor set" : L"setGeoEventReactor null");
}

IKvGeoLocationEventReactor* KvGeoEventReactorMgr::geoEventReactor() { return g_geoEventReactor; }

namespace draxel_testing {

// Adds a map image to the working drawing's model space, closed and ready to be opened by its id.
// A null id means there was no drawing, the space could not be opened or the entity was not
// accepted.
KvDbObjectId addMapImage(KvGeoMapType type, KvGeoMapResolution resolution, unsigned level,
                         const KvArray<KvGePoint3d>& corners, KvDbObjectId layer) {
    KvDbDatabase* db = kvdbWorkingDatabase();
    if (!db) return {};
    KvDbObjectPointer<KvDbBlockTableRecord> space(db->modelSpaceId(), KvDb::kForWrite);
    if (!space) return {};
    auto* map = new KvDbGeoMap(type, resolution, level);
    // With fewer than three distinct corners the outline stays empty, and getVertices then answers
    // eNotApplicable.
    map->imp()->setBoundary(corners);
    if (!layer.isNull()) map->setLayer(layer);
    KvDbObjectId id;
    if (space->appendKvDbEntity(id, map) != Drxl::eOk) {
        // The entity was not appended, so no database owns it.
        delete map;
        return {};
    }
    // Closed so that requestMapImageUpdate can open it for write afterwards.
    map->close();
    return id;
}

MapImageUpdate requestMapImageUpdate(KvDbObjectId id, int optimise) {
    MapImageUpdate result;
    // Opened for write because updateMapImage stores the optimal resolution only on an object that
    // is write enabled. If opening fails, result.open tells why and no update is requested.
    KvDbObjectPointer<KvDbGeoMap> map(id, KvDb::kForWrite);
    result.open = map.openStatus();
    if (map) result.answer = map->updateMapImage(optimise);
    return result;
}

}  // namespace draxel_testing
