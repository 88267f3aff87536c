// The geographic object enabler's map-image object and utilities.

#include <algorithm>

#include "draxel/documents.h"
#include "draxel/geo_map.h"
#include "draxel/gi_draw.h"
#include "draxel/text.h"
#include "runtime_state.h"
#include "map_image_renderer.h"
#include "text_font.h"

using namespace draxel_host;

namespace {
// Holds, refreshes and draws the map image placed in a drawing, and gives the helpers around it.
// GeoMapImp keeps the picture, outline and attribution, and KvDbGeoMap adds type and resolution. A
// changed setting goes through recaptureAfterChange to updateMapImage, which hands the map object
// to the registered event reactor; worldDraw later shows whatever picture GeoMapImp holds. The
// reactor pointer is shared by the whole process and is not deleted here. While it is null,
// updates do nothing and return 0.
IKvGeoLocationEventReactor* g_geoEventReactor = nullptr;
// Only stored here for KvGeoMapUtil's getter and setter; no drawing or update step in this code
// depends on it.
bool g_hasRunCanUseMaps = false;
}  // namespace

void draxelClearGeoEventReactor() { g_geoEventReactor = nullptr; }
void draxelResetGeoMapProcessFlags() {
    draxelClearGeoEventReactor();
    g_hasRunCanUseMaps = false;
}

// The object owns its pixel buffer, which must therefore come from new[].
GeoMapImp::~GeoMapImp() { delete[] m_image.pixels; }

void GeoMapImp::setAttributions(const KvArray<KvString>* texts, const KvGePoint3d& position, const KvCmColor& color,
                                double textHeight) {
    // Null texts mean no attribution, and worldDraw then draws the picture alone.
    m_attributions = texts ? *texts : KvArray<KvString>();
    m_attrPosition = position;
    m_attrColor = color;
    m_attrHeight = textHeight;
}

void GeoMapImp::setImage(const KvGiImageBGRA32& image, const KvGePoint3d& origin, const KvGeVector3d& width,
                         const KvGeVector3d& height) {
    // Takes over the new buffer and frees the old one. The comparison lets a caller pass the
    // current buffer again, for instance with a new position, without losing it.
    if (image.pixels != m_image.pixels) delete[] m_image.pixels;
    m_image = image;
    m_origin = origin;
    m_width = width;
    m_height = height;
}

// The outline is kept as a closed loop (first point repeated), as the vertices query answers
// it: four corners give five points.
bool GeoMapImp::setBoundary(const KvArray<KvGePoint3d>& points) {
    bool closed = points.size() > 1 && points.front() == points.back();
    // Counts corners without the repeated closing point: a closed triangle has four points and
    // three corners and passes. Empty input stops here too, before front() and back() are used
    // below.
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
    // The level goes straight to m_imp, and no recapture is asked for during construction.
    m_imp.setLOD(level);
}
KvDbGeoMap::~KvDbGeoMap() = default;

unsigned KvDbGeoMap::LOD() const { return m_imp.LOD(); }

// A change of a map image in a drawing recaptures its picture, except while the change is
// only previewed: hovering over a value must not download a map.
void KvDbGeoMap::recaptureAfterChange() {
    // A map that is not yet in a database can be set up freely without fetching anything.
    if (!database() || !g_geoEventReactor || g_geoEventReactor->isLivePreviewStarted()) return;
    updateMapImage(0);
}

Drxl::ErrorStatus KvDbGeoMap::setMapType(KvGeoMapType type) {
    assertWriteEnabled();
    if (type < kAerial || type > kHybrid) return Drxl::eInvalidInput;
    // Stored before the recapture, because updateMapImage passes the member on to the reactor.
    // Setting the same value again also recaptures.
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

// Returns 1 when the reactor took the update and 0 when there is no reactor or it declined. The
// request is recorded before the reactor is asked, so a declined one shows in the record too.
int KvDbGeoMap::updateMapImage(int optimise) {
    if (!g_geoEventReactor) return 0;
    // Goes in as the caller's wish for the optimal resolution and comes back as the reactor's
    // answer.
    int flag = optimise;
    record(L"updateMapImage " + std::to_wstring(objectId().handle()) + L" " + std::to_wstring(optimise));
    if (!g_geoEventReactor->onMapImageUpdate(this, static_cast<int>(m_resolution), m_type, &flag)) return 0;
    // The reactor says it took the optimal resolution (asked for, or the only one the area
    // allows): the object now has it.
    if (flag != 0 && m_resolution != kResolutionOptimal && isWriteEnabled()) {
        assertWriteEnabled();
        // Written directly, since setResolution would start another recapture. An object not open
        // for writing keeps its old resolution.
        m_resolution = kResolutionOptimal;
    }
    return 1;
}

Drxl::ErrorStatus KvDbGeoMap::getVertices(KvArray<KvGePoint3d>& vertices) const {
    const auto& b = m_imp.boundary();
    if (b.empty()) return Drxl::eNotApplicable;
    vertices = b;
    // setBoundary already closes the loop; this covers an outline that is held open.
    if (!(vertices.front() == vertices.back())) vertices.push_back(vertices.front());
    return Drxl::eOk;
}

// The picture, clipped to the boundary; then the attribution texts along the first side,
// ending at their position (where the logo begins) and centred on it across that side.
bool KvDbGeoMap::worldDraw(KvGiWorldDraw* wd) {
    if (!wd) return true;
    const KvGiImageBGRA32& image = m_imp.image();
    const KvArray<KvGePoint3d>& boundary = m_imp.boundary();
    KvGiGeometry& geometry = wd->geometry();
    if (image.pixels && image.width && image.height) {
        KvGiClipBoundary clip;
        // Four points are the smallest closed outline, a triangle with its first point repeated.
        const bool clipped = boundary.size() >= 4;
        if (clipped) {
            clip.m_vNormal = KvGeVector3d::kZAxis;
            clip.m_ptPoint = m_imp.origin();
            // Stops before the last point, which only repeats the first.
            for (size_t i = 0; i + 1 < boundary.size(); ++i) clip.m_aptPoints.emplace_back(boundary[i].x, boundary[i].y);
            // Shifts the picture's plane to height 0 in clip space.
            clip.m_xToClipSpace = KvGeMatrix3d::translation(KvGeVector3d(0, 0, -m_imp.origin().z));
            geometry.pushClipBoundary(&clip);
        }
        // Row 0 is the image's top edge.
        geometry.image(image, m_imp.origin() + m_imp.heightVector(), m_imp.widthVector(), -m_imp.heightVector(),
                       kKvGiTransparency8Bit, kKvGiFilterSmooth);
        // Must match the push above, or the attribution would be clipped as well.
        if (clipped) geometry.popClipBoundary();
    }
    const double textHeight = m_imp.attributionHeight();
    // Written as a negated comparison so that a NaN height also ends here.
    if (m_imp.attributions().empty() || !(textHeight > 0)) return true;
    KvString text;
    for (const KvString& t : m_imp.attributions()) text += (text.empty() ? L"" : L" ") + t;
    KvGeVector3d along = KvGeVector3d::kXAxis;
    // Without a usable first side the text runs along the X axis.
    if (boundary.size() >= 2 && (boundary[1] - boundary[0]).length() > 0) along = (boundary[1] - boundary[0]).normal();
    // A quarter turn to the left of the text direction: along (1, 0, 0) gives across (0, 1, 0).
    const KvGeVector3d across = KvGeVector3d::kZAxis.crossProduct(along);
    KvGiTextExtents extents;
    constexpr double kMeasureEm = 100;
    const double capHeight = dejaVuCapHeight();
    // When the text cannot be measured it is left out, but the picture has already been drawn.
    if (!(capHeight > 0) || !kvgiMeasureText(text, kMeasureEm, extents)) return true;
    // textHeight is the height of capitals, so the em size is textHeight / capHeight. If capitals
    // were 0.5 em high, a text 250 wide at em 100 would at height 2 be 2.5 * 4 = 10 long.
    const double length = extents.width / kMeasureEm * (textHeight / capHeight);
    const KvCmColor& c = m_imp.attributionColor();
    wd->subEntityTraits().setTrueColor(KvCmEntityColor(c.red, c.green, c.blue));
    // Steps back by the full length so that the text ends at the position, and down by half its
    // height to centre it.
    geometry.text(m_imp.attributionPosition() - along * length - across * (textHeight / 2), KvGeVector3d::kZAxis, along,
                  textHeight, text);
    return true;
}

KvRxClass* KvDbGeoMapDef::desc() {
    static KvRxClass cls(L"KvDbGeoMapDef", KvDbObject::desc(), 0, 0, 0, nullptr, L"GEOMAPIMAGEDEF", L"KvGeoLocationOE");
    return &cls;
}
KvRxClass* KvDbGeoMapDef::isA() const { return desc(); }

// The definition can only be made for a live map image that is already in a database. defId is
// written only on success.
Drxl::ErrorStatus KvGeoMapUtil::createGeoMapDef(KvDbObjectId mapId, KvDbObjectId& defId, bool keepOpen) {
    KvDbDatabase* db = mapId.database();
    if (!db) return Drxl::eNoDatabase;
    KvDbObject* map = db->objectOf(mapId.handle());
    if (!map || map->isErased() || !dynamic_cast<KvDbGeoMap*>(map)) return Drxl::eInvalidInput;
    auto* def = new KvDbGeoMapDef();
    def->setMapId(mapId);
    KvDbObjectId id;
    Drxl::ErrorStatus es = db->addKvDbObject(id, def);
    if (es != Drxl::eOk) {
        // The database did not take the object, so it is still ours to delete.
        delete def;
        return es;
    }
    def->setOwnerId(mapId);
    // With keepOpen the definition stays open, and closing it is left to the caller.
    if (!keepOpen) def->close();
    defId = id;
    return Drxl::eOk;
}

bool KvGeoMapUtil::hasGeomapImage() {
    KvDbDatabase* db = kvdbWorkingDatabase();
    if (!db) return false;
    bool found = false;
    db->forEachObject([&](KvDbObject* obj) {
        // The walk has no early exit; once a map is found, the remaining objects are just skipped
        // over.
        if (!found && !obj->isErased() && dynamic_cast<KvDbGeoMap*>(obj)) found = true;
    });
    return found;
}

bool KvGeoMapUtil::hasRunCanUseMaps() { return g_hasRunCanUseMaps; }
void KvGeoMapUtil::setHasRunCanUseMaps(bool value) { g_hasRunCanUseMaps = value; }

bool KvGeoImageUtil::generateImageFromLiveMapTiles(KvGsManager*, const KvArray<KvGiDrawable*>& drawables,
                                                   const KvDbExtents& extents, unsigned pixelWidth,
                                                   unsigned pixelHeight, KvGiImageBGRA32& image, KvGePoint3d& origin,
                                                   KvGeVector3d& width, KvGeVector3d& height) {
    if (drawables.empty() || extents.isEmpty()) return false;
    const KvGePoint3d lo = extents.minPoint(), hi = extents.maxPoint();
    KvGiImageBGRA32 rendered;
    // The outputs are assigned only after this succeeds, so a failed render leaves the caller's
    // values alone.
    if (!renderTopViewImage(drawables, lo, hi, pixelWidth, pixelHeight, rendered)) return false;
    image = rendered;
    // The image covers the box: its lower-left corner, across and up.
    origin = lo;
    // A box from (10, 20) to (40, 30) gives width (30, 0, 0) and height (0, 10, 0), the form in
    // which GeoMapImp::setImage takes them.
    width = KvGeVector3d(hi.x - lo.x, 0, 0);
    height = KvGeVector3d(0, hi.y - lo.y, 0);
    return true;
}

// Replaces the former reactor without deleting it; null switches map updates off.
void KvGeoEventReactorMgr::setGeoEventReactor(IKvGeoLocationEventReactor* reactor) {
    g_geoEventReactor = reactor;
    record(reactor ? L"setGeoEventReactor set" : L"setGeoEventReactor null");
}

IKvGeoLocationEventReactor* KvGeoEventReactorMgr::geoEventReactor() { return g_geoEventReactor; }
