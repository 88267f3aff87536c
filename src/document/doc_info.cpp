/*
 * Keeps one state object per drawing and finds it by document. States live in a map keyed by
 * document, except while SDI is non-zero, when a single shared state is handed from drawing to
 * drawing. Callers come in through get or getForDatabase, which make a state when it is first
 * asked for. The boundary is worked out lazily from the drawing's geographic data and cached
 * together with its clip record and lon/lat extents. When SDI changes, onSdiChanged has to run so
 * that the surviving state moves to the store that get will look in next.
 */
#include "document/doc_info.h"

#include <map>
#include <memory>

#include "document/backup_object.h"
#include "statusbar/tray_item.h"
#include "draxel/geo_cs.h"
#include "draxel/geo_data.h"
#include "draxel/sysvars.h"
#include "util/host/cs_helpers.h"
#include "util/host/location_prompts.h"

namespace {

// Each state is held by pointer, so its address stays the same while other documents come and go
// in the map.
std::map<KvApDocument*, std::unique_ptr<KvGeoDocInfo>>& states() {
    static std::map<KvApDocument*, std::unique_ptr<KvGeoDocInfo>> byDocument;
    return byDocument;
}

KvGeoDocInfo& shared() {
    static KvGeoDocInfo state(nullptr);
    return state;
}

// Leaves value untouched on failure, so callers set their default before the call.
bool readShort(const wchar_t* name, int16_t& value) {
    KvResBuf rb;
    if (kvedGetVar(name, &rb) != RTNORM) return false;
    value = rb.rint;
    return true;
}

bool singleDocument() {
    int16_t sdi = 0;
    return readShort(L"SDI", sdi) && sdi != 0;
}

}  // namespace

// For a document that is not current the value is only stored; the system variable keeps the
// current document's value until apply is called.
void KvGeoSysVarMirror::set(int16_t value, KvApDocument* doc) {
    m_value = value;
    if (doc && doc == kvDocManagerPtr()->curDocument()) apply();
}

bool KvGeoSysVarMirror::apply() const {
    int16_t current = 0;
    if (!readShort(m_name.c_str(), current)) return false;
    // The variable is read first and written only on a difference, so an equal value causes no
    // write and still counts as success.
    if (current == m_value) return true;
    KvRxVariable* variable = KvRxVariablesDictionary::get()->getVariable(m_name);
    if (!variable) return false;
    return variable->setValue(KvResBuf::ofShort(m_value), kvrxMainModuleHandle()) == RTNORM;
}

KvGeoDocInfo::KvGeoDocInfo(KvApDocument* doc) : document(doc) {}
KvGeoDocInfo::~KvGeoDocInfo() = default;

// Drops only what was derived from the drawing or points into it. The command stack, the
// GEOLOCATEMODE value and the balloon and block-editing flags stay.
void KvGeoDocInfo::forgetDrawing() {
    m_backupObjectId = KvDbObjectId();
    csBoundary.clear();
    clipBoundary = KvGiClipBoundary();
    lonLatMin = lonLatMax = KvGePoint3d();
}

KvGeoDocInfo* KvGeoDocInfo::get(KvApDocument* doc) {
    if (!doc) return nullptr;
    if (singleDocument()) {
        KvGeoDocInfo& one = shared();
        // What one drawing left in the shared state is not the next drawing's.
        if (one.document != doc) {
            one.forgetDrawing();
            one.document = doc;
        }
        return &one;
    }
    // The lookup inserts an empty entry for a new document, which the next line fills; later calls
    // get the same object.
    auto& entry = states()[doc];
    if (!entry) entry = std::make_unique<KvGeoDocInfo>(doc);
    return entry.get();
}

KvGeoDocInfo* KvGeoDocInfo::getForDatabase(KvDbDatabase* db) {
    KvApDocument* doc = db ? kvDocManagerPtr()->document(db) : nullptr;
    return doc ? get(doc) : nullptr;
}

void KvGeoDocInfo::remove(KvApDocument* doc) {
    if (singleDocument()) {
        // The shared state stays; the drawing going away takes its data along.
        KvGeoDocInfo& one = shared();
        if (doc && one.document == doc) {
            one.forgetDrawing();
            one.document = nullptr;
        }
        return;
    }
    states().erase(doc);
}

void KvGeoDocInfo::onSdiChanged() {
    auto& byDocument = states();
    if (singleDocument()) {
        // Only a lone state can become the shared one. With none or several there is no single
        // candidate, and the shared state stays as it is.
        if (byDocument.size() != 1) return;
        shared() = *byDocument.begin()->second;
        // The state was copied, so clearing the map destroys the original, and pointers get
        // returned for it earlier are no longer valid.
        byDocument.clear();
        return;
    }
    if (!byDocument.empty()) return;
    KvApDocument* current = kvDocManagerPtr()->curDocument();
    // SDI is zero here, so get takes the map path and makes a fresh entry to copy into. It answers
    // null when there is no current document, and the shared state is then kept.
    KvGeoDocInfo* state = get(current);
    if (!state) return;
    *state = shared();
    // The copy brought the shared state's document pointer and drawing data along. The data stays
    // only if it came from the current drawing, and the pointer is set anew in either case.
    if (shared().document != current) state->forgetDrawing();
    state->document = current;
    shared() = KvGeoDocInfo(nullptr);
}

bool KvGeoDocInfo::isBlockEditing() const {
    int16_t editor = 0;
    if (!readShort(L"BLOCKEDITOR", editor)) editor = 0;
    return blockEditing || editor == 1;
}

void KvGeoDocInfo::backupObjectId(KvDbObjectId& out) {
    KvDbDatabase* db = document ? document->database() : nullptr;
    // The null id is set before anything can fail, so each early return below reports no object.
    out = KvDbObjectId();
    if (!db) return;
    // An id of another drawing, or of an object no longer there, is no backup object here.
    if (!m_backupObjectId.isNull() && (m_backupObjectId.database() != db || !m_backupObjectId.isValid()))
        m_backupObjectId = KvDbObjectId();
    if (m_backupObjectId.isNull()) {
        auto* object = new KvGeoBackupObject();
        KvDbObjectId id;
        if (db->addKvDbObject(id, object) != Drxl::eOk) {
            delete object;
            return;
        }
        // The object is closed after it was added, so that later users can open it by id.
        object->close();
        m_backupObjectId = id;
    } else if (m_backupObjectId.isErased()) {
        // The last argument lets an erased object be opened; erase(false) then brings it back
        // under the same id.
        KvDbObjectPointer<KvGeoBackupObject> object(m_backupObjectId, KvDb::kForWrite, true);
        if (object) object->erase(false);
    }
    out = m_backupObjectId;
}

// A boundary that is already filled is returned without looking at the drawing, so changed
// geographic data shows here only after updateBoundary ran or csBoundary was emptied.
const KvArray<KvGePoint3d>& KvGeoDocInfo::boundary() {
    if (csBoundary.empty()) updateBoundary();
    return csBoundary;
}

KvGiClipBoundary& KvGeoDocInfo::boundaryClip() {
    boundary();
    return clipBoundary;
}

bool KvGeoDocInfo::updateBoundary() {
    KvDbDatabase* db = document ? document->database() : nullptr;
    KvDbObjectId geoId;
    if (kvdbGetGeoDataObjId(db, geoId) != Drxl::eOk) {
        csBoundary.clear();
        return true;
    }
    KvDbObjectPointer<KvDbGeoData> geo(geoId, KvDb::kForRead);
    if (!geo) return false;
    KvDbGeoCoordinateSystem* raw = nullptr;
    KvDbGeoCoordinateSystem::create(geo->coordinateSystem(), raw);
    std::unique_ptr<KvDbGeoCoordinateSystem> cs(raw);
    if (!cs) return false;
    // Everything is worked out first and kept only when all of it could be.
    KvDbGeoExtents extents;
    if (cs->getGeodeticExtents(extents) != Drxl::eOk) return false;
    cs.reset();
    KvGePoint3d low, high;
    insetGeodeticExtents(extents, low, high);
    KvArray<KvGePoint3d> lonLat;
    // The corners run round the rectangle: low (10, 40) and high (20, 50) give (10, 40), (20, 40),
    // (20, 50), (10, 50). Extra points on the edges let the outline follow their curve once they
    // are in world coordinates.
    densifyPolygon({low, KvGePoint3d(high.x, low.y, 0), high, KvGePoint3d(low.x, high.y, 0)}, lonLat);
    KvArray<KvGePoint3d> boundary;
    KvArray<KvGePoint2d> outline;
    for (const KvGePoint3d& p : lonLat) {
        KvGePoint3d world;
        if (geo->transformFromLonLatAlt(p, world) != Drxl::eOk) return false;
        boundary.push_back(world);
        outline.emplace_back(world.x, world.y);
    }
    csBoundary = std::move(boundary);
    clipBoundary.m_aptPoints = std::move(outline);
    clipBoundary.m_vNormal = geo->upDirection();
    clipBoundary.m_ptPoint = KvGePoint3d::kOrigin;
    clipBoundary.m_xInverseBlockRefXForm = KvGeMatrix3d();
    clipBoundary.m_bClippingFront = clipBoundary.m_bClippingBack = clipBoundary.m_bDrawBoundary = false;
    // Shifts clip space so that the design point's height becomes zero: with a design point at z
    // 25, a world point at z 25 lands at 0.
    clipBoundary.m_xToClipSpace = KvGeMatrix3d::translation(KvGeVector3d(0, 0, -geo->designPoint().z));
    lonLatMin = low;
    lonLatMax = high;
    return true;
}

void notifyOnlineMapsLoadFailed(KvApDocument* doc) {
    KvGeoDocInfo* state = KvGeoDocInfo::get(doc);
    if (!state || !state->balloonsForDocument || !balloonNotificationsOn()) return;
    showGeoNotification(KvGeoBalloon::kOnlineMaps);
}
