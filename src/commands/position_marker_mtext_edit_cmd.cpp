#include "commands/position_marker_mtext_edit_cmd.h"

#include <memory>

#include "draxel/mtext_editor.h"
#include "draxel/symbol_tables.h"
#include "util/host/viewport_helpers.h"

namespace {

// Windows colour values: red in the lowest byte.
constexpr uint32_t kBackgroundColor = 0x6767CB;
constexpr uint32_t kTextColor = 0xCB6767;
constexpr uint32_t kFrameColor = 0x966414;
constexpr uint32_t kSelectionColor = 0xA05050;
constexpr uint32_t kCursorColor = 0x5050A0;
// A marker just placed opens the editor as a new text.
constexpr uint32_t kNewTextFlag = 0x1000;

IPESettings editorSettings(bool flag) {
    IPESettings s;
    s.structureVersion = 1;
    s.reserved = 0;
    s.attachment = 0;
    s.flowDirection = 0;
    s.flags = flag ? 0 : kNewTextFlag;
    s.width = s.height = s.depth = 0.0;
    s.widthFactor = 1.0;
    s.obliqueAngle = s.tracking = 0.0;
    s.columns = 0;
    s.caption.clear();
    for (uint32_t& option : s.options) option = 0;
    s.backgroundColor = kBackgroundColor;
    s.textColor = kTextColor;
    s.frameColor = kFrameColor;
    s.selectionColor = kSelectionColor;
    s.cursorColor = kCursorColor;
    s.frameStyle = 0;
    s.frameInset = 6;
    s.rulerHeight = 12;
    s.rulerFlags = 0;
    return s;
}

bool pointsSameWay(const KvGeVector3d& a, const KvGeVector3d& b) {
    if (!(a.length() > 0) || !(b.length() > 0)) return false;
    return a.normal().isEqualTo(b.normal(), gTol);
}

}  // namespace

bool isOnLockedLayer(const KvDbEntity* entity) {
    if (!entity) return true;
    KvDbObjectPointer<KvDbLayerTableRecord> layer(entity->layerId(), KvDb::kForRead);
    return !layer || layer->isLocked();
}

KvDbMText* createMarkerText(const KvDbGeoPositionMarker* marker) {
    if (!marker) return nullptr;
    KvDbDatabase* db = marker->database() ? marker->database() : kvdbWorkingDatabase();
    const double r = marker->radius();
    const KvGePoint3d p = marker->position();
    const KvGeVector3d x = db ? db->ucsxdir() : KvGeVector3d::kXAxis;
    const KvGeVector3d y = db ? db->ucsydir() : KvGeVector3d::kYAxis;
    auto* text = new KvDbMText();
    text->setNormal(x.crossProduct(y));
    text->setDirection(x);
    text->setLocation(p + (x - y) * (1.5 * r));
    text->setTextHeight(r);
    text->setContents(L"");
    if (db) text->setTextStyle(db->textstyle());
    return text;
}

KvGeVector3d labelPanVector(const KvViewport* viewport, const KvGsView* view, const KvGePoint3d& point) {
    const KvGePoint2d centre = viewport->viewCenter();
    const KvGePoint3d middle = viewport->viewPlaneToWorld(KvGePoint3d(centre.x, centre.y, 0));
    const KvGeVector3d d = point - middle;
    const KvGePoint3d camera = view->position(), target = view->target();
    const KvGeVector3d sight = target - camera;
    KvGeVector3d across = d;
    if (sight.length() > 0) across = d - sight.normal() * d.dotProduct(sight.normal());
    const KvGePoint3d newTarget = target + across, newCamera = camera + across;
    const KvGeVector3d ahead = point - newTarget;
    const bool onAxis = ahead.length() <= gTol.equalPoint || pointsSameWay(newTarget - newCamera, ahead);
    KvGeVector3d eye = view->viewingMatrix().apply(d);
    // A parallel view never moves along its line of sight, nor a camera the point lies ahead of.
    if (onAxis || !view->isPerspective()) eye.z = 0;
    return eye;
}

bool KvGeoPositionMarkerMTextEditCmd::writeOpen() {
    return m_marker && (m_marker->isWriteEnabled() || m_marker->upgradeOpen() == Drxl::eOk);
}

void KvGeoPositionMarkerMTextEditCmd::applyView(KvViewport* viewport, const KvGsView* view) {
    if (m_marker) m_marker->downgradeOpen();
    kvgsSetViewParameters(viewport->number(), view, true, false, false);
    if (m_marker) m_marker->upgradeOpen();
}

Drxl::ErrorStatus KvGeoPositionMarkerMTextEditCmd::redrawMarker(bool locked) {
    Drxl::ErrorStatus es;
    if (!locked) {
        if ((es = m_marker->downgradeOpen()) != Drxl::eOk) return es;
        if ((es = m_marker->draw()) != Drxl::eOk) return es;
        return m_marker->upgradeOpen();
    }
    // A new marker on a locked layer is drawn as a closed one and opened again.
    const KvDbObjectId id = m_marker->objectId();
    if ((es = m_marker->close()) != Drxl::eOk) return es;
    m_marker = nullptr;
    KvDbGeoPositionMarker* reopened = nullptr;
    if ((es = kvdbOpenObject(reopened, id, KvDb::kForRead)) != Drxl::eOk) return es;
    if ((es = reopened->draw()) != Drxl::eOk || (es = reopened->upgradeOpen()) != Drxl::eOk) {
        reopened->close();
        return es;
    }
    m_marker = reopened;
    return Drxl::eOk;
}

Drxl::ErrorStatus KvGeoPositionMarkerMTextEditCmd::execute() {
    if (!m_marker) return Drxl::eNullPointer;
    const bool locked = isOnLockedLayer(m_marker);
    if (locked && !(m_marker->isNewObject() && m_marker->isWriteEnabled())) return Drxl::eOnLockedLayer;

    std::unique_ptr<KvDbMText> label(m_marker->mtext());
    if (!label) label.reset(createMarkerText(m_marker));
    if (!label) return Drxl::eNullPointer;
    KvViewport* viewport = currentViewport();
    if (!viewport) return Drxl::eNoViewport;
    KvGeoTemporaryView temporary(viewport);
    createTemporaryView(temporary);
    if (!temporary.view) return Drxl::eNullPointer;
    const KvGePoint3d location = label->location();
    const bool outside = !temporary.view->pointInView(location);

    const bool upgraded = !m_marker->isWriteEnabled();
    Drxl::ErrorStatus es;
    if (upgraded && (es = m_marker->upgradeOpen()) != Drxl::eOk) return es;

    // The label is hidden while the editor shows it.
    es = m_marker->setMTextVisible(false);
    if (es == Drxl::eOk) {
        es = redrawMarker(locked);
        if (es != Drxl::eOk) {
            // A failed redraw may leave the marker open for read; its label must not stay hidden.
            if (writeOpen()) m_marker->setMTextVisible(true);
        } else {
            KvGeVector3d pan;
            if (outside) {
                pan = labelPanVector(viewport, temporary.view, location);
                temporary.view->dolly(pan);
                temporary.view->update();
                applyView(viewport, temporary.view);
            }
            IPESettings settings = editorSettings(m_flag);
            const int answer = kvEditMTextInteractive(label.get(), true, &settings);
            if (outside) {
                temporary.view->dolly(-pan);
                temporary.view->update();
                applyView(viewport, temporary.view);
            }
            if (writeOpen() && m_marker->setMTextVisible(true) == Drxl::eOk && answer > 0)
                m_marker->setMText(label.get());
        }
    }

    // Left open as it was found.
    if (m_marker) {
        if (upgraded && m_marker->isWriteEnabled()) {
            m_marker->downgradeOpen();
        } else if (!upgraded && !m_marker->isWriteEnabled()) {
            m_marker->upgradeOpen();
        }
    }
    return es;
}

int kvGeoPositionMarkerInteractiveEdit(KvDbGeoPositionMarker* marker, bool flag) {
    if (!marker) return 0;
    KvGeoPositionMarkerMTextEditCmd command(marker, flag);
    command.execute();
    return 0;
}
