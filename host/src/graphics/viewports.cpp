// Viewports of each drawing: model-space tiles and paper-space layouts with their database
// objects, the active and the current viewport, pixel conversions, the per-drawing and
// per-viewport system variables, layout switching and the viewport reactors.

#include <algorithm>
#include <cmath>
#include <cxxabi.h>
#include <typeinfo>

#include "draxel/gi_draw.h"
#include "draxel/sysvars.h"
#include "draxel/vp_ui_element.h"
#include "documents_internal.h"
#include "graphics_state.h"
#include "viewport_changes.h"
#include "platform/letter_case.h"
#include "runtime_state.h"
#include "sysvars_internal.h"
#include "undo_internal.h"

using namespace draxel_host;

DRAXEL_DEFINE_CLASS(KvDbLayout, KvDbObject)
DRAXEL_DEFINE_CLASS(KvDbViewport, KvDbEntity)
DRAXEL_DEFINE_CLASS(KvDbViewportTableRecord, KvDbObject)
DRAXEL_DEFINE_CLASS(KvDbVXTableRecord, KvDbObject)

namespace {

// The sheet of a new layout: A4 landscape, in millimetres.
constexpr double kSheetWidth = 297, kSheetHeight = 210;

KvViewData defaultModelView() {
    KvViewData v;
    v.height = 100;
    return v;
}

// Fits the whole sheet with a tenth to spare. For a window of 800 by 600 the width decides: 297 /
// 1.3333 = 222.75 exceeds 210, so the height becomes 245.025.
KvViewData sheetView(int windowWidth, int windowHeight) {
    KvViewData v;
    v.target = KvGePoint3d(kSheetWidth / 2, kSheetHeight / 2, 0);
    double aspect = double(windowWidth) / std::max(1, windowHeight);
    v.height = std::max(kSheetHeight, kSheetWidth / aspect) * 1.1;
    return v;
}

int roundPx(double v) { return static_cast<int>(std::lround(v)); }

std::unique_ptr<KvViewport> newViewport(DrawingViewports* drawing, ViewportKind kind, const WindowShare& share,
                                        const KvViewData& view) {
    // The KvViewport takes ownership of the Impl and deletes it. The viewport starts without a
    // database object; callers attach one and then sync the graphics view.
    auto* impl = new KvViewport::Impl();
    impl->drawing = drawing;
    impl->kind = kind;
    impl->share = share;
    impl->view = view;
    impl->graphicsKind = kind == ViewportKind::kPaper ? GraphicsKind::k2D
                                                       : GraphicsKind::k3DDrawing;
    auto vp = std::make_unique<KvViewport>(impl);
    impl->self = vp.get();
    // Comes last because it reads the kind, the share and the view set above.
    impl->makeGraphicsView();
    return vp;
}

// Appends a new object without owner and closes it.
KvDbObjectId addClosed(KvDbDatabase* db, KvDbObject* obj) {
    KvDbObjectId id;
    // On failure the object is deleted and the null id is the only sign, so a caller that kept the
    // pointer must drop it.
    if (db->addKvDbObject(id, obj) != Drxl::eOk) {
        delete obj;
        return KvDbObjectId();
    }
    obj->close();
    return id;
}

// A layout's viewport entity, its VX-table record and its place in the layout's array. The
// viewport object exists before the entity is appended, so that whoever hears of the append
// finds it.
KvViewport* addEntityViewport(DrawingViewports* d, size_t layoutIndex, ViewportKind kind, const WindowShare& share,
                              const KvViewData& view, bool notify) {
    LayoutViewports& layout = d->layouts[layoutIndex];
    auto vp = newViewport(d, kind, share, view);
    vp->impl().layoutIndex = layoutIndex;
    // Moving the unique_ptr into the layout leaves the object where it is, so this pointer stays
    // good.
    KvViewport* raw = vp.get();
    if (kind == ViewportKind::kPaper) {
        layout.paper = std::move(vp);
    } else {
        layout.entities.push_back(std::move(vp));
    }
    // Numbers are given before the append, so that a listener who finds the viewport also finds
    // its number.
    d->renumber();

    // If the layout cannot be opened, the block gets a null id, the append below is skipped and
    // the viewport stays without an entity.
    KvDbObjectPointer<KvDbLayout> layoutObj(layout.layoutId, KvDb::kForWrite);
    KvDbObjectPointer<KvDbBlockTableRecord> block(layoutObj ? layoutObj->getBlockTableRecordId() : KvDbObjectId(),
                                                  KvDb::kForWrite);
    auto* entity = new KvDbViewport();
    // Where the viewport lies on the sheet, through the paper-space view.
    if (layout.paper && kind != ViewportKind::kPaper) {
        // Needs the sheet's own viewport, which is why makeLayout() creates that one first.
        ViewProjection paper = layout.paper->impl().projection();
        // Device y runs downward and sheet y upward, so a holds the larger y, and the height is
        // taken as an absolute value. At 0.4 mm per pixel, edges at 80 and 720 give a width of 256
        // mm.
        KvGePoint3d a = paper.deviceToWorld(KvGePoint2d(raw->impl().left(), raw->impl().top()));
        KvGePoint3d b = paper.deviceToWorld(KvGePoint2d(raw->impl().right(), raw->impl().bottom()));
        entity->setSheetRect(KvGePoint3d((a.x + b.x) / 2, (a.y + b.y) / 2, 0), std::fabs(b.x - a.x), std::fabs(a.y - b.y));
    } else {
        entity->setSheetRect(KvGePoint3d(kSheetWidth / 2, kSheetHeight / 2, 0), kSheetWidth, kSheetHeight);
    }
    // Set before the append, so that a lookup from the entity to its viewport already works while
    // the append is announced.
    raw->impl().dbObject = entity;
    KvDbObjectId entityId;
    // Until the append succeeds the entity belongs to this function, so on failure it is deleted
    // and the viewport's pointer cleared.
    if (!block || block->appendKvDbEntity(entityId, entity) != Drxl::eOk) {
        delete entity;
        raw->impl().dbObject = nullptr;
    } else {
        entity->close();
        // The VX record refers to the entity by id, so it can be made only after the append has
        // given one.
        addClosed(d->database, new KvDbVXTableRecord(entityId));
        if (layoutObj) layoutObj->addViewport(entityId);
    }
    // Repeated after renumber() because the entity's object id is known only now.
    raw->impl().syncGraphicsView();
    if (notify) fireViewportCreated(raw);
    return raw;
}

void makeLayout(DrawingViewports* d, const KvString& name, KvDbObjectId blockId) {
    KvDbDatabase* db = d->database;
    KvDbObjectId layoutId = addClosed(db, new KvDbLayout(name, blockId, false));
    // Layout and block refer to each other. The layout got its block in its constructor, and this
    // sets the way back.
    if (KvDbObjectPointer<KvDbBlockTableRecord> block(blockId, KvDb::kForWrite); block) block->setLayoutId(layoutId);
    // The entry must exist before viewports are added, as addEntityViewport() finds the layout by
    // its index.
    d->layouts.push_back(LayoutViewports{layoutId, name, nullptr, {}, nullptr});
    size_t index = d->layouts.size() - 1;
    GraphicsState& g = graphics();
    addEntityViewport(d, index, ViewportKind::kPaper, WindowShare{}, sheetView(g.windowWidth, g.windowHeight), false);
    KvViewport* first = addEntityViewport(d, index, ViewportKind::kLayoutEntity, WindowShare{0.1, 0.12, 0.9, 0.88},
                                          defaultModelView(), false);
    // A new layout starts with its sheet active rather than the viewport entity on it.
    d->layouts[index].active = d->layouts[index].paper.get();
    (void)first;
}

void notifyLayoutToBeSwitched(const KvString& from, const KvString& to) {
    // The editor's reactors hear of the switch before the layout manager's, here and after the
    // switch.
    for (KvEditorReactor* r : editorReactors().snapshot())
        r->layoutToBeSwitched(from.c_str(), to.c_str());
    for (KvDbLayoutManagerReactor* r : graphics().layoutReactors.snapshot())
        r->layoutToBeSwitched(from.c_str(), to.c_str());
}

void notifyLayoutSwitched(const KvString& to) {
    for (KvEditorReactor* r : editorReactors().snapshot()) r->layoutSwitched(to.c_str());
    for (KvDbLayoutManagerReactor* r : graphics().layoutReactors.snapshot()) r->layoutSwitched(to.c_str());
}

// Shows model space (index npos) or a layout, telling the reactors around it.
bool showSpace(DrawingViewports* d, bool model, size_t layoutIndex) {
    // The index counts only for layouts; for model space it is ignored.
    if (!model && layoutIndex >= d->layouts.size()) return false;
    // Asking for the space already shown succeeds without telling any reactor.
    if (model == d->modelShown && (model || layoutIndex == d->currentLayout)) return true;
    // Both names are copied before the state changes, so the reactors get the old and the new name
    // whenever they are called.
    KvString from = d->shownLayoutName();
    KvString to = model ? KvString(L"Model") : d->layouts[layoutIndex].name;
    notifyLayoutToBeSwitched(from, to);
    // Remember the active viewport of the space left behind.
    if (d->modelShown) {
        // What is stored here is what the lookup below restores on the way back, so each space
        // keeps its own active viewport.
        d->activeTile = d->active;
    } else {
        d->layouts[d->currentLayout].active = d->active;
    }
    d->modelShown = model;
    if (!model) d->currentLayout = layoutIndex;
    d->renumber();
    KvViewport* next = model ? d->activeTile : d->layouts[layoutIndex].active;
    std::vector<KvViewport*> shown = d->shown();
    // A remembered viewport that is null or no longer shown is replaced by the first one shown,
    // which on a layout is the sheet.
    if (!next || std::find(shown.begin(), shown.end(), next) == shown.end()) next = shown.empty() ? nullptr : shown[0];
    d->active = next;
    d->current = next;
    // Announced last, so that a reactor asking for the active layout or viewport gets the new one.
    notifyLayoutSwitched(to);
    return true;
}

// The viewport leaves the list before it is destroyed: what it destroys (its elements) may
// look at the lists.
void removeFrom(std::vector<std::unique_ptr<KvViewport>>& list, KvViewport* vp) {
    auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == vp; });
    if (it == list.end()) return;
    // Holds the viewport past the erase and destroys it when the function returns. The caller's
    // pointer must not be followed after that.
    std::unique_ptr<KvViewport> gone = std::move(*it);
    list.erase(it);
}

void eraseObject(KvDbObject* obj) {
    // Null and already erased objects are passed over, so callers need not check. The object is
    // opened by its id, as erasing needs it open for writing.
    if (!obj || obj->isErased()) return;
    KvDbObjectPointer<KvDbObject> open(obj->objectId(), KvDb::kForWrite);
    if (open) open->erase(true);
}

// Erases the VX-table record that refers to a viewport entity.
void eraseVxRecordOf(KvDbDatabase* db, KvDbObjectId entityId) {
    // The walk only notes the record. Erasing waits until it is over, so the database does not
    // change while it is being walked.
    KvDbObject* record = nullptr;
    db->forEachObject([&](KvDbObject* obj) {
        auto* vx = dynamic_cast<KvDbVXTableRecord*>(obj);
        if (vx && !vx->isErased() && vx->viewportId() == entityId) record = vx;
    });
    eraseObject(record);
}

// Destroys a viewport object that its drawing already let go of the lists of.
void forgetViewport(DrawingViewports* d, KvViewport* vp) {
    // Clears the plain pointers that would otherwise dangle once the viewport is destroyed. A
    // layout falls back to its sheet; the drawing's own pointers become null and the caller fills
    // them again.
    if (d->active == vp) d->active = nullptr;
    if (d->current == vp) d->current = nullptr;
    if (d->activeTile == vp) d->activeTile = nullptr;
    for (auto& l : d->layouts)
        if (l.active == vp) l.active = l.paper.get();
}

// Follows forgetViewport(): the first shown viewport becomes active, and the current one follows
// the active one. With nothing shown, the pointers stay null.
void resetActiveIfGone(DrawingViewports* d) {
    std::vector<KvViewport*> shown = d->shown();
    if (!d->active && !shown.empty()) d->active = d->modelShown ? shown[0] : shown[0];
    if (!d->current) d->current = d->active;
    if (d->modelShown && !d->activeTile) d->activeTile = d->active;
}

}  // namespace

// ---------------------------------------------------------------- state

namespace draxel_host {

GraphicsState& graphics() {
    // Never deleted, so objects destroyed while the process exits can still reach the state.
    static GraphicsState* g = new GraphicsState();
    return *g;
}

DrawingViewports* drawingOf(const KvApDocument* document) {
    auto& m = graphics().drawings;
    // find rather than the index operator, which would insert an empty entry for an unknown
    // document.
    auto it = m.find(document);
    return it == m.end() ? nullptr : it->second.get();
}

DrawingViewports* workingDrawing() { return drawingOf(openDocuments().current); }

// Covers all open drawings, with the layouts not shown and the viewports turned off. The result is
// a separate vector of pointers, so drawings may change their lists during a loop over it, but a
// destroyed viewport leaves its pointer dangling.
std::vector<KvViewport*> everyViewport() {
    std::vector<KvViewport*> out;
    for (auto& [doc, d] : graphics().drawings) {
        std::vector<KvViewport*> all = d->all();
        out.insert(out.end(), all.begin(), all.end());
    }
    return out;
}

std::string drawableClassName(const KvGiDrawable* drawable) {
    // The drawable must not be null, and it must be fully alive: typeid reads the dynamic type,
    // which shrinks to the base class as the destructors run.
    const char* mangled = typeid(*drawable).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    // When demangling fails, the mangled name serves instead, so the result is not empty.
    std::string name = status == 0 && demangled ? demangled : mangled;
    // __cxa_demangle allocates with malloc, hence free; freeing null does nothing.
    std::free(demangled);
    return name;
}

// The call carries no viewport, so a reactor has to look up which view it concerns.
void fireViewChanged() {
    for (KvEditorReactor* r : editorReactors().snapshot()) r->viewChanged();
}
void fireViewportChanged(KvViewport* vp, int changes) {
    graphics().viewportReactors.notify([&](KvViewportReactor* r) { r->viewportChanged(vp, changes); });
}
void fireViewportCreated(KvViewport* vp) {
    graphics().viewportReactors.notify([&](KvViewportReactor* r) { r->viewportCreated(vp); });
}
void fireViewportToBeDestroyed(KvViewport* vp) {
    graphics().viewportReactors.notify([&](KvViewportReactor* r) { r->viewportToBeDestroyed(vp); });
}
void fireViewportInvalidated(KvViewport* vp) {
    graphics().viewportReactors.notify([&](KvViewportReactor* r) { r->viewportInvalidated(vp); });
}

// The order matters to callers: on a layout the sheet comes first, then the entities in list
// order, and several places take the first element as their fallback.
std::vector<KvViewport*> DrawingViewports::shown() const {
    std::vector<KvViewport*> out;
    if (modelShown) {
        for (auto& t : tiles) out.push_back(t.get());
    } else if (currentLayout < layouts.size()) {
        const LayoutViewports& l = layouts[currentLayout];
        if (l.paper) out.push_back(l.paper.get());
        for (auto& e : l.entities) out.push_back(e.get());
    }
    return out;
}

// A viewport that is off still counts as shown and keeps its number; it is left out only here.
std::vector<KvViewport*> DrawingViewports::visible() const {
    std::vector<KvViewport*> out;
    for (KvViewport* vp : shown())
        if (vp->impl().on) out.push_back(vp);
    return out;
}

std::vector<KvViewport*> DrawingViewports::all() const {
    std::vector<KvViewport*> out;
    for (auto& t : tiles) out.push_back(t.get());
    for (auto& l : layouts) {
        if (l.paper) out.push_back(l.paper.get());
        for (auto& e : l.entities) out.push_back(e.get());
    }
    return out;
}

// Searches the shown space alone, because numbers repeat: the tiles and each layout's entities all
// count from 2.
KvViewport* DrawingViewports::shownOfNumber(int number) const {
    for (KvViewport* vp : shown())
        if (vp->number() == number) return vp;
    return nullptr;
}

KvString DrawingViewports::shownLayoutName() const {
    if (modelShown || currentLayout >= layouts.size()) return L"Model";
    return layouts[currentLayout].name;
}

void DrawingViewports::renumber() {
    // Numbers follow list positions, and 1 is kept for the sheet. When 3 is erased from 2, 3 and
    // 4, the old 4 becomes 3, so a number must not be held across a change of the lists.
    for (size_t i = 0; i < tiles.size(); ++i) tiles[i]->impl().number = static_cast<int16_t>(2 + i);
    for (auto& l : layouts) {
        if (l.paper) l.paper->impl().number = 1;
        for (size_t i = 0; i < l.entities.size(); ++i) l.entities[i]->impl().number = static_cast<int16_t>(2 + i);
    }
    // The graphics views know their viewport by number.
    for (KvViewport* vp : all()) vp->impl().syncGraphicsView();
}

// Sets all the pointers together. The viewport should be one of those shown, which is not checked
// here; setCurrentViewport() does check.
void DrawingViewports::activate(KvViewport* vp) {
    active = vp;
    current = vp;
    if (modelShown) activeTile = vp;
}

KvViewport* DrawingGlobals::currentViewport() const { return drawing ? drawing->current : nullptr; }

// Moves only the current viewport and leaves the active one alone. Null or a viewport that is not
// shown is refused.
bool DrawingGlobals::setCurrentViewport(KvViewport* vp) {
    if (!drawing || !vp) return false;
    std::vector<KvViewport*> shown = drawing->shown();
    if (std::find(shown.begin(), shown.end(), vp) == shown.end()) return false;
    drawing->current = vp;
    return true;
}

}  // namespace draxel_host

// ---------------------------------------------------------------- the viewport object

int KvViewport::Impl::left() const { return roundPx(share.left * graphics().windowWidth); }
// Edges are rounded one by one from the share. Neighbours with the same share therefore meet on
// the same pixel, without gap or overlap: 0.5 of 801 is 400.5 and becomes 401 for both.
int KvViewport::Impl::top() const { return roundPx(share.top * graphics().windowHeight); }
int KvViewport::Impl::right() const { return roundPx(share.right * graphics().windowWidth); }
int KvViewport::Impl::bottom() const { return roundPx(share.bottom * graphics().windowHeight); }

// Built afresh on each call from the view and the present size, so there is no stored copy to keep
// in step.
ViewProjection KvViewport::Impl::projection() const { return ViewProjection::of(view, width(), height()); }

void KvViewport::Impl::makeGraphicsView() {
    // The old graphics view goes first, so a pointer from graphicsView() ends here. With kNone
    // none is made, and users of gsView must expect null.
    gsView.reset();
    if (graphicsKind == GraphicsKind::kNone) return;
    gsView = std::make_unique<KvGsView>();
    if (graphicsKind == GraphicsKind::k3DDrawing) gsView->addTag(KvUniqueString::Intern(L"3D Drawing"));
    syncGraphicsView();
}

// The graphics view holds copies, so this must run after a change of the view, the share, the
// window size, the number or the database object.
void KvViewport::Impl::syncGraphicsView() {
    if (!gsView) return;
    viewToGraphicsView(view, width(), height(), *gsView);
    gsView->setViewport(KvGePoint2d(0, 0), KvGePoint2d(width(), height()));
    KvGsClientViewInfo info;
    info.viewportNumber = number;
    // The id stays null as long as the viewport has no database object.
    info.viewportObjectId = dbObject ? dbObject->objectId() : KvDbObjectId();
    gsView->setClientViewInfo(info);
}

KvViewport::KvViewport(Impl* impl) : m_impl(impl) {}
KvViewport::~KvViewport() { delete m_impl; }

int16_t KvViewport::number() const { return m_impl->number; }
// Only a model tile answers here and only the layout kinds answer in vportEntityId(), so at most
// one of the two ids is set. Callers try one and then the other.
KvDbObjectId KvViewport::vpRecId() const {
    return m_impl->kind == ViewportKind::kModelTile && m_impl->dbObject ? m_impl->dbObject->objectId() : KvDbObjectId();
}
KvDbObjectId KvViewport::vportEntityId() const {
    return m_impl->kind != ViewportKind::kModelTile && m_impl->dbObject ? m_impl->dbObject->objectId() : KvDbObjectId();
}
KvDbDatabase* KvViewport::database() const { return m_impl->drawing ? m_impl->drawing->database : nullptr; }
bool KvViewport::isPaperSpaceViewport() const { return m_impl->kind == ViewportKind::kPaper; }
bool KvViewport::isOn() const { return m_impl->on; }

// Corners count y upward from the window's bottom while the Impl counts downward: in a window 600
// high, a top of 0 becomes 600 and a bottom of 600 becomes 0.
KvPixelCorner KvViewport::firstCorner() const {
    return {m_impl->left(), graphics().windowHeight - m_impl->top()};
}
KvPixelCorner KvViewport::secondCorner() const {
    return {m_impl->right(), graphics().windowHeight - m_impl->bottom()};
}
int KvViewport::windowClientHeight() const { return graphics().windowHeight; }
int KvViewport::pixelWidth() const { return m_impl->width(); }
int KvViewport::pixelHeight() const { return m_impl->height(); }

const KvViewData& KvViewport::view() const { return m_impl->view; }
KvGePoint3d KvViewport::viewTarget() const { return m_impl->view.target; }
// Taken from the projection, so the length is 1 and a zero direction reads as the Z axis. view()
// returns the stored value as it is.
KvGeVector3d KvViewport::viewDirection() const { return m_impl->projection().dir; }
double KvViewport::viewTwist() const { return m_impl->view.twist; }
double KvViewport::viewHeight() const { return m_impl->projection().viewHeight; }
double KvViewport::aspectRatio() const { return double(m_impl->width()) / m_impl->height(); }
double KvViewport::viewWidth() const { return m_impl->projection().viewWidth; }
KvGePoint2d KvViewport::viewCenter() const { return m_impl->view.center; }
bool KvViewport::isPerspective() const { return m_impl->view.perspective; }
double KvViewport::lensLength() const { return m_impl->view.lensLength; }
KvGeVector3d KvViewport::viewXAxis() const { return m_impl->projection().ex; }
KvGeVector3d KvViewport::viewYAxis() const { return m_impl->projection().ey; }
KvGePoint3d KvViewport::cameraPosition() const { return m_impl->projection().camera; }
KvGePoint3d KvViewport::viewPlaneToWorld(const KvGePoint3d& p) const { return m_impl->projection().viewPlaneToWorld(p); }
bool KvViewport::worldToViewPlane(const KvGePoint3d& world, KvGePoint3d& p) const {
    return m_impl->projection().worldToViewPlane(world, p);
}
void KvViewport::pixelSize(double& px, double& py) const {
    ViewProjection p = m_impl->projection();
    px = p.sx;
    py = p.sy;
}
int16_t KvViewport::geoMapMode() const { return m_impl->geoMapMode; }
KvGsView* KvViewport::graphicsView() const { return m_impl->gsView.get(); }
KvGsViewTagCache& KvViewport::viewTagCache() { return m_impl->tagCache; }
KvVpUiElementList& KvViewport::uiElements() { return m_impl->uiElements; }

KvHostGlobals::~KvHostGlobals() = default;
KvViewportReactor::~KvViewportReactor() = default;
KvDbLayoutManagerReactor::~KvDbLayoutManagerReactor() = default;

namespace {
// Looks up the working drawing on each call, so the one object keeps working when the current
// document changes and when there is none.
struct DefaultGlobals : KvHostGlobals {
    KvViewport* currentViewport() const override {
        DrawingViewports* d = workingDrawing();
        return d ? d->current : nullptr;
    }
    bool setCurrentViewport(KvViewport* vp) override {
        DrawingViewports* d = workingDrawing();
        return d && d->globals.setCurrentViewport(vp);
    }
};
}  // namespace

// Returns the globals stored in the drawing itself: null without a drawing, and gone when the
// drawing closes, so the pointer should be fetched anew.
KvHostGlobals* kvAppServicesGlobals() {
    DrawingViewports* d = workingDrawing();
    return d ? &d->globals : nullptr;
}

KvHostGlobals* kvDefaultGlobals() {
    static DefaultGlobals globals;
    return &globals;
}

void getAllViewports(KvArray<KvViewport*>& viewports) {
    // Cleared first, so that without a drawing the caller gets an empty array rather than its old
    // content.
    viewports.clear();
    if (DrawingViewports* d = workingDrawing()) viewports = d->shown();
}

void getVisViewport(KvArray<KvViewport*>& viewports) {
    viewports.clear();
    if (DrawingViewports* d = workingDrawing()) viewports = d->visible();
}

KvViewport* kvedViewportOfNumber(int number) {
    DrawingViewports* d = workingDrawing();
    return d ? d->shownOfNumber(number) : nullptr;
}

KvDbObjectId kvedActiveViewportId() {
    DrawingViewports* d = workingDrawing();
    if (!d || !d->active) return KvDbObjectId();
    // A model tile has a record id and a layout viewport an entity id, so the second is asked when
    // the first is null.
    KvDbObjectId id = d->active->vpRecId();
    return id.isNull() ? d->active->vportEntityId() : id;
}

bool kvedCoordFromWorldToPixel(int number, const KvGePoint3d& world, KvGePoint2d& pixel) {
    KvViewport* vp = kvedViewportOfNumber(number);
    if (!vp) return false;
    KvGePoint2d device;
    if (!vp->impl().projection().worldToDevice(world, device)) return false;
    // The projection counts from the viewport's corner and the result from the window's. Device
    // (10, 20) in a viewport at (400, 0) becomes (410, 20). A failed conversion leaves the result
    // untouched.
    pixel = KvGePoint2d(device.x + vp->impl().left(), device.y + vp->impl().top());
    return true;
}

bool kvedCoordFromPixelToWorld(int number, const KvGePoint2d& pixel, KvGePoint3d& world) {
    KvViewport* vp = kvedViewportOfNumber(number);
    if (!vp) return false;
    // A pixel has no depth, so the point returned lies on the view plane through the target. A
    // world point off that plane does not come back unchanged.
    world = vp->impl().projection().deviceToWorld(KvGePoint2d(pixel.x - vp->impl().left(), pixel.y - vp->impl().top()));
    return true;
}

// Draws nothing; it only counts the requests.
void kvedUpdateDisplay() { ++graphics().displayUpdates; }

void kvedKvViewportAddReactor(KvViewportReactor* reactor) { graphics().viewportReactors.add(reactor); }

void kvedKvViewportRemoveReactor(KvViewportReactor* reactor) { graphics().viewportReactors.remove(reactor); }

// ---------------------------------------------------------------- graphics views <-> views

namespace draxel_host {

void viewToGraphicsView(const KvViewData& view, int widthPx, int heightPx, KvGsView& gsView) {
    // The view's centre is already part of lookAt, and the graphics view receives no centre of its
    // own.
    ViewProjection p = ViewProjection::of(view, widthPx, heightPx);
    gsView.setView(p.lookAt + p.dir * p.distance, p.lookAt, p.ey, p.viewWidth, p.viewHeight,
                   p.perspective ? KvGsView::kPerspective : KvGsView::kParallel);
}

// The reverse of viewToGraphicsView(). The centre is not set, because the target taken here is
// already the point in the middle; the picture is the same though the target may differ from the
// first view's.
KvViewData graphicsViewToView(const KvGsView& gsView, double aspect) {
    KvViewData v;
    v.target = gsView.target();
    KvGeVector3d dir = gsView.position() - gsView.target();
    double distance = dir.length();
    v.direction = distance > 0 ? dir / distance : KvGeVector3d::kZAxis;
    KvGeVector3d bx, by;
    viewBaseAxes(v.direction, bx, by);
    KvGeVector3d up = gsView.upVector();
    // Removes the part of the up vector along the line of sight, which would have no effect on
    // screen.
    up = up - v.direction * up.dotProduct(v.direction);
    // The up axis is bx sin(twist) + by cos(twist), so its two dot products are the sine and the
    // cosine that atan2 turns back into the angle.
    v.twist = up.length() > 0 ? std::atan2(up.dotProduct(bx), up.dotProduct(by)) : 0;
    double height = gsView.fieldHeight();
    // Grows the height until the full field width fits: a field 200 wide and 100 high at aspect 1
    // gives 200.
    if (aspect > 0) height = std::max(height, gsView.fieldWidth() / aspect);
    v.height = height > 0 ? height : 1;
    v.perspective = gsView.isPerspective();
    // Undoes distance = height * lens / 24: distance 208.33 at height 100 gives lens 50 again.
    v.lensLength = v.perspective && distance > 0 ? 24.0 * distance / v.height : 50;
    return v;
}

}  // namespace draxel_host

// ---------------------------------------------------------------- layouts

KvDbLayout::KvDbLayout(const KvString& name, KvDbObjectId block, bool modelType)
    : m_name(name), m_block(block), m_modelType(modelType) {}

KvArray<KvDbObjectId> KvDbLayout::getViewportArray() const {
    KvArray<KvDbObjectId> out;
    // Ids of erased viewports stay in the stored array and are filtered out on reading.
    for (const KvDbObjectId& id : m_viewports)
        if (!id.isErased()) out.push_back(id);
    return out;
}

KvDbLayoutManager* KvDbLayoutManager::get() {
    static KvDbLayoutManager manager;
    return &manager;
}

KvString KvDbLayoutManager::findActiveLayout() const {
    DrawingViewports* d = workingDrawing();
    return d ? d->shownLayoutName() : KvString(L"Model");
}

KvDbObjectId KvDbLayoutManager::getActiveLayoutBTRId() const {
    DrawingViewports* d = workingDrawing();
    if (!d) return KvDbObjectId();
    // Model space is not among the layouts, so its block comes straight from the database.
    if (d->modelShown) return d->database->modelSpaceId();
    KvDbObjectPointer<KvDbLayout> layout(d->layouts[d->currentLayout].layoutId, KvDb::kForRead);
    return layout ? layout->getBlockTableRecordId() : KvDbObjectId();
}

KvDbObjectId KvDbLayoutManager::findLayoutNamed(const KvString& name) const {
    DrawingViewports* d = workingDrawing();
    if (!d) return KvDbObjectId();
    // The name is compared without regard to case, here and for the layouts, so "MODEL" finds
    // model space.
    if (platform::sameTextNoCase(name, L"model")) return d->modelLayoutId;
    for (auto& l : d->layouts)
        if (platform::sameTextNoCase(l.name, name)) return l.layoutId;
    return KvDbObjectId();
}

KvArray<KvString> KvDbLayoutManager::layoutNames() const {
    KvArray<KvString> out;
    DrawingViewports* d = workingDrawing();
    if (!d) return out;
    out.push_back(L"Model");
    for (auto& l : d->layouts) out.push_back(l.name);
    return out;
}

// Choosing the layout already shown returns eOk, and the reactors are not called.
Drxl::ErrorStatus KvDbLayoutManager::setCurrentLayout(const KvString& name) {
    DrawingViewports* d = workingDrawing();
    if (!d) return Drxl::eNoDocument;
    if (platform::sameTextNoCase(name, L"model")) return showSpace(d, true, 0) ? Drxl::eOk : Drxl::eKeyNotFound;
    for (size_t i = 0; i < d->layouts.size(); ++i)
        if (platform::sameTextNoCase(d->layouts[i].name, name)) return showSpace(d, false, i) ? Drxl::eOk : Drxl::eKeyNotFound;
    return Drxl::eKeyNotFound;
}

void KvDbLayoutManager::addReactor(KvDbLayoutManagerReactor* reactor) { graphics().layoutReactors.add(reactor); }

void KvDbLayoutManager::removeReactor(KvDbLayoutManagerReactor* reactor) { graphics().layoutReactors.remove(reactor); }

// ---------------------------------------------------------------- documents and the host's life

// A new document's viewports: one model-space viewport and two layouts, each with its sheet and
// one viewport entity. Nothing is announced: they are part of the drawing as it opens.
void draxelCreateDocumentViewports(KvApDocument* doc) {
    GraphicsState& g = graphics();
    // A document without a database is passed over, and one that already has its viewports keeps
    // them.
    if (!doc || !doc->database() || g.drawings.count(doc)) return;
    auto owned = std::make_unique<DrawingViewports>();
    DrawingViewports* d = owned.get();
    d->document = doc;
    d->database = doc->database();
    d->globals.drawing = d;
    // Entered into the map before it is filled, so that whoever hears of the appends below can
    // find the drawing.
    g.drawings[doc] = std::move(owned);
    KvDbDatabase* db = d->database;
    // Saved here and put back at the end, so that the objects appended for the viewports do not
    // make a new drawing count as modified.
    int dbmod = db->dbmodValue();

    d->modelLayoutId = addClosed(db, new KvDbLayout(L"Model", db->modelSpaceId(), true));
    if (KvDbObjectPointer<KvDbBlockTableRecord> ms(db->modelSpaceId(), KvDb::kForWrite); ms)
        ms->setLayoutId(d->modelLayoutId);
    auto tile = newViewport(d, ViewportKind::kModelTile, WindowShare{}, defaultModelView());
    auto* record = new KvDbViewportTableRecord(L"*Active");
    tile->impl().dbObject = record;
    // addClosed() has deleted the record when it returns null, so the pointer must go as well.
    if (addClosed(db, record).isNull()) tile->impl().dbObject = nullptr;
    d->tiles.push_back(std::move(tile));

    // The first layout uses the paper-space block the database already has, and the second needs a
    // block of its own.
    makeLayout(d, L"Layout1", db->paperSpaceId());
    KvDbObjectId second = addClosed(db, new KvDbBlockTableRecord(L"*Paper_Space0"));
    makeLayout(d, L"Layout2", second);

    d->renumber();
    d->activate(d->tiles[0].get());
    // Brings the ids of the objects appended above into the graphics views.
    for (KvViewport* vp : d->all()) vp->impl().syncGraphicsView();
    db->setDbmodValue(dbmod);
}

// A closing document's viewports go: the reactors hear of each, then they are destroyed.
void draxelDestroyDocumentViewports(KvApDocument* doc) {
    GraphicsState& g = graphics();
    auto it = g.drawings.find(doc);
    if (it == g.drawings.end()) return;
    // All viewports are announced while the whole drawing is still intact, hidden layouts
    // included.
    for (KvViewport* vp : it->second->all()) fireViewportToBeDestroyed(vp);
    // A reactor may have changed the map meanwhile, so the earlier iterator is not trusted and the
    // entry is looked up again.
    it = g.drawings.find(doc);
    if (it == g.drawings.end()) return;
    // The drawing leaves the map before it is destroyed, so that everyViewport(), called while its
    // elements are deleted, does not reach viewports half destroyed.
    std::unique_ptr<DrawingViewports> gone = std::move(it->second);
    g.drawings.erase(it);
}

namespace {
// A document's viewports go with it.
const bool g_viewportsCloseWithTheirDocument = (draxel_host::setDocumentClosing(&draxelDestroyDocumentViewports), true);
}  // namespace

// ---------------------------------------------------------------- system variables

namespace {

int16_t tilemodeValue() {
    DrawingViewports* d = workingDrawing();
    return d ? (d->modelShown ? 1 : 0) : graphics().tilemodeWithoutDrawing;
}

KvDbObjectId viewportKey(const KvViewport* vp) { return vp->vpRecId().isNull() ? vp->vportEntityId() : vp->vpRecId(); }

// A viewport's "GEOMAPMODE" is kept with its record or entity in the drawing, so undo puts it
// back; the viewport is found again by its id, which outlives the viewport object.
void setGeoMapModeOf(KvViewport* vp, int16_t value) {
    const int16_t old = vp->impl().geoMapMode;
    // An equal value records nothing, so no empty undo step arises.
    if (old == value) return;
    vp->impl().geoMapMode = value;
    const KvDbObjectId key = viewportKey(vp);
    // Without a database object there is no id to find the viewport by, so the new value stays but
    // cannot be undone.
    if (key.isNull()) return;
    // The closure keeps the id and the old value, not the pointer. Undoing passes through this
    // same function, which records the opposite change in turn.
    recordHostChange(vp->database(), [key, old] {
        for (KvViewport* other : everyViewport())
            if (viewportKey(other) == key) return setGeoMapModeOf(other, old);
    });
}

}  // namespace

void draxelBindViewportVariables() {
    KvRxVariablesDictionary* dict = KvRxVariablesDictionary::get();
    if (KvRxVariable* v = dict->getVariable(L"GEOMAPMODE")) {
        v->bind({[] {
                     KvHostGlobals* g = kvAppServicesGlobals();
                     KvViewport* vp = g ? g->currentViewport() : nullptr;
                     // Reads 0 when there is no current viewport, while setting the variable then
                     // fails.
                     return KvResBuf::ofShort(vp ? vp->geoMapMode() : 0);
                 },
                 [](const KvResBuf& value) {
                     KvHostGlobals* g = kvAppServicesGlobals();
                     KvViewport* vp = g ? g->currentViewport() : nullptr;
                     if (!vp) return false;
                     setGeoMapModeOf(vp, value.rint);
                     return true;
                 }});
    }
    if (KvRxVariable* v = dict->getVariable(L"TILEMODE")) {
        v->bind({[] { return KvResBuf::ofShort(tilemodeValue()); },
                 [](const KvResBuf& value) {
                     // Values other than 0 and 1 are refused. Without a drawing the value is only
                     // remembered, and tilemodeValue() reads it back.
                     if (value.rint != 0 && value.rint != 1) return false;
                     DrawingViewports* d = workingDrawing();
                     if (!d) {
                         graphics().tilemodeWithoutDrawing = value.rint;
                         return true;
                     }
                     // Setting 0 returns to the layout shown last, since currentLayout keeps its
                     // value while model space is shown.
                     return showSpace(d, value.rint == 1, d->currentLayout);
                 }});
    }
    if (KvRxVariable* v = dict->getVariable(L"CVPORT")) {
        v->bind({[] {
                     DrawingViewports* d = workingDrawing();
                     // Without an active viewport the answer is 2, the number of the first tile.
                     return KvResBuf::ofShort(d && d->active ? d->active->number() : 2);
                 },
                 [](const KvResBuf& value) {
                     DrawingViewports* d = workingDrawing();
                     KvViewport* vp = d ? d->shownOfNumber(value.rint) : nullptr;
                     // A viewport must be shown and on to become active. On a layout, 1 chooses
                     // the sheet.
                     if (!vp || !vp->impl().on) return false;
                     d->activate(vp);
                     return true;
                 }});
    }
}

// ---------------------------------------------------------------- the user's viewport changes

namespace draxel_host {

namespace {

KvViewport* shownViewport(int number) { return kvedViewportOfNumber(number); }

// The common path of the view commands: edit the stored view in place, repair it, sync the
// graphics view, then tell the reactors. The order lets a reactor read the finished state.
bool changeView(int number, const std::function<void(KvViewData&)>& change, int viewportChanges = 0) {
    KvViewport* vp = shownViewport(number);
    if (!vp) return false;
    KvViewData& v = vp->impl().view;
    change(v);
    // Whatever the change left behind, the stored direction has length 1 and the height is
    // positive; a zero direction becomes the Z axis.
    v.direction = v.direction.length() > 0 ? v.direction.normal() : KvGeVector3d::kZAxis;
    if (!(v.height > 0)) v.height = 1;
    vp->impl().syncGraphicsView();
    fireViewChanged();
    if (viewportChanges) fireViewportChanged(vp, viewportChanges);
    return true;
}

}  // namespace

void setDrawingWindowSize(int width, int height) {
    GraphicsState& g = graphics();
    if (width <= 0 || height <= 0 || (width == g.windowWidth && height == g.windowHeight)) return;
    g.windowWidth = width;
    g.windowHeight = height;
    // Viewports store shares of the window, so all drawings need their pixel sizes refreshed,
    // though only the shown viewports of the working drawing are announced.
    for (KvViewport* vp : everyViewport()) vp->impl().syncGraphicsView();
    if (DrawingViewports* d = workingDrawing())
        for (KvViewport* vp : d->shown()) fireViewportChanged(vp, kViewportRectChanged);
}

std::vector<int> viewportNumbers() {
    std::vector<int> out;
    if (DrawingViewports* d = workingDrawing())
        for (KvViewport* vp : d->shown()) out.push_back(vp->number());
    return out;
}

// Returns the new viewport's number, or 0 when nothing was split; no viewport has the number 0.
int splitViewport(int number, bool vertical) {
    DrawingViewports* d = workingDrawing();
    KvViewport* vp = shownViewport(number);
    if (!d || !vp || vp->impl().kind == ViewportKind::kPaper) return 0;
    WindowShare& share = vp->impl().share;
    // Copied before the old share is cut. The old viewport keeps the left or upper half and the
    // new one takes the other: 0 to 1 becomes 0 to 0.5 and 0.5 to 1.
    WindowShare second = share;
    if (vertical) {
        double mid = (share.left + share.right) / 2;
        share.right = mid;
        second.left = mid;
    } else {
        double mid = (share.top + share.bottom) / 2;
        share.bottom = mid;
        second.top = mid;
    }
    vp->impl().syncGraphicsView();
    KvViewport* created = nullptr;
    if (vp->impl().kind == ViewportKind::kModelTile) {
        auto tile = newViewport(d, ViewportKind::kModelTile, second, vp->impl().view);
        created = tile.get();
        auto it = std::find_if(d->tiles.begin(), d->tiles.end(), [&](auto& p) { return p.get() == vp; });
        // Inserted right after the tile it came from, which shifts the later numbers: splitting 2
        // of 2 and 3 makes the new tile 3 and the old 3 becomes 4. A layout's new entity goes to
        // the end instead.
        d->tiles.insert(it + 1, std::move(tile));
        d->renumber();
        auto* record = new KvDbViewportTableRecord(L"*Active");
        created->impl().dbObject = record;
        if (addClosed(d->database, record).isNull()) created->impl().dbObject = nullptr;
        // Syncs again because renumber() ran before the record had an id.
        created->impl().syncGraphicsView();
        fireViewportCreated(created);
    } else {
        created = addEntityViewport(d, vp->impl().layoutIndex, ViewportKind::kLayoutEntity, second, vp->impl().view, true);
    }
    // The creation is announced before the change of the old viewport, and by then both have their
    // final sizes.
    fireViewportChanged(vp, kViewportRectChanged);
    return created->number();
}

bool joinModelViewports() {
    DrawingViewports* d = workingDrawing();
    if (!d || !d->modelShown || d->tiles.empty()) return false;
    // The active tile survives with its view; without an active one, the first does.
    KvViewport* keep = d->active ? d->active : d->tiles[0].get();
    // Gathered beforehand because removeFrom() changes the tile list during the second loop.
    std::vector<KvViewport*> others;
    for (auto& t : d->tiles)
        if (t.get() != keep) others.push_back(t.get());
    for (KvViewport* vp : others) {
        // The reactors come first, while the viewport and its record still exist. Then the record
        // is erased, the pointers are cleared, and only then is the object destroyed.
        fireViewportToBeDestroyed(vp);
        eraseObject(vp->impl().dbObject);
        forgetViewport(d, vp);
        removeFrom(d->tiles, vp);
    }
    keep->impl().share = WindowShare{};
    // The tile left alone gets number 2, whatever it had before.
    d->renumber();
    d->activate(keep);
    keep->impl().syncGraphicsView();
    fireViewportChanged(keep, kViewportRectChanged);
    return true;
}

int addLayoutViewport(int left, int top, int right, int bottom) {
    DrawingViewports* d = workingDrawing();
    GraphicsState& g = graphics();
    if (!d || d->modelShown || right <= left || bottom <= top) return 0;
    // Pixels are stored as shares of the window, so the viewport scales with it: 80 of 800 becomes
    // 0.1.
    WindowShare share{double(left) / g.windowWidth, double(top) / g.windowHeight, double(right) / g.windowWidth,
                      double(bottom) / g.windowHeight};
    // The new viewport starts with the view of the first model tile.
    KvViewData view = d->tiles.empty() ? defaultModelView() : d->tiles[0]->impl().view;
    return addEntityViewport(d, d->currentLayout, ViewportKind::kLayoutEntity, share, view, true)->number();
}

bool eraseLayoutViewport(int number) {
    DrawingViewports* d = workingDrawing();
    KvViewport* vp = shownViewport(number);
    // The sheet itself and the model tiles cannot be erased this way.
    if (!d || !vp || vp->impl().kind != ViewportKind::kLayoutEntity) return false;
    fireViewportToBeDestroyed(vp);
    // The id is read while the object is still in place, and the VX record that refers to the
    // entity is erased before the entity.
    KvDbObjectId entityId = vp->vportEntityId();
    if (!entityId.isNull()) eraseVxRecordOf(d->database, entityId);
    eraseObject(vp->impl().dbObject);
    forgetViewport(d, vp);
    // The last use of vp: it is destroyed inside this call, after its layout index has been read.
    removeFrom(d->layouts[vp->impl().layoutIndex].entities, vp);
    d->renumber();
    // If the erased viewport was active or current, the sheet takes its place.
    resetActiveIfGone(d);
    return true;
}

bool setViewportOn(int number, bool on) {
    KvViewport* vp = shownViewport(number);
    if (!vp || vp->impl().kind != ViewportKind::kLayoutEntity) return false;
    // Already in the wanted state: success, but no notice to the reactors.
    if (vp->impl().on == on) return true;
    vp->impl().on = on;
    fireViewportChanged(vp, kViewportVisibilityChanged);
    return true;
}

bool invalidateViewport(int number) {
    KvViewport* vp = shownViewport(number);
    if (!vp) return false;
    fireViewportInvalidated(vp);
    return true;
}

bool setView(int number, const KvViewData& view) {
    // Replaces the whole view, so a caller who wants to keep a part must copy it from the present
    // one.
    return changeView(number, [&](KvViewData& v) { v = view; });
}

bool panView(int number, const KvGeVector3d& by) {
    // The offset is in world coordinates and moves the target, not the centre, so it does not
    // follow the screen's axes.
    return changeView(number, [&](KvViewData& v) { v.target = v.target + by; });
}

bool zoomView(int number, double factor) {
    if (!(factor > 0)) return false;
    // A factor of 2 halves the height, from 100 to 50, and so doubles the picture. Zero, negative
    // and NaN factors were refused above.
    return changeView(number, [&](KvViewData& v) { v.height /= factor; });
}

bool orbitView(int number, double aroundZ, double up) {
    return changeView(number, [&](KvViewData& v) {
        KvGeVector3d d = v.direction.normal();
        double azimuth = std::atan2(d.y, d.x);
        // Rounding can leave z a trace beyond 1, for which asin would give NaN.
        double elevation = std::asin(std::clamp(d.z, -1.0, 1.0));
        azimuth += aroundZ;
        // The elevation stops at straight up and straight down, so the orbit does not tip over.
        // From (0, 0, 1) the azimuth is 0, and up by -pi/2 leads to (1, 0, 0).
        elevation = std::clamp(elevation + up, -M_PI / 2, M_PI / 2);
        v.direction = KvGeVector3d(std::cos(elevation) * std::cos(azimuth), std::cos(elevation) * std::sin(azimuth),
                                   std::sin(elevation));
    });
}

bool twistView(int number, double radians) {
    // Angles add up without being wrapped, as the projection uses only their sine and cosine.
    return changeView(number, [&](KvViewData& v) { v.twist += radians; });
}

bool setPerspective(int number, bool on, double lensLength) {
    return changeView(
        number,
        [&](KvViewData& v) {
            v.perspective = on;
            // Zero or a negative length keeps the lens the view already has, also when perspective
            // is turned off.
            if (lensLength > 0) v.lensLength = lensLength;
        },
        kViewportGraphicsChanged);
}

bool setInteractive(int number, bool on) {
    KvViewport* vp = shownViewport(number);
    // The setting lives in the graphics view, so a viewport of kind kNone cannot take it.
    if (!vp || !vp->impl().gsView) return false;
    vp->impl().gsView->setInteractive(on);
    fireViewChanged();
    return true;
}

bool setGraphicsKind(int number, GraphicsKind kind) {
    KvViewport* vp = shownViewport(number);
    if (!vp) return false;
    vp->impl().graphicsKind = kind;
    // Builds a new graphics view, so earlier pointers to it and its interactive setting are lost.
    vp->impl().makeGraphicsView();
    fireViewportChanged(vp, kViewportGraphicsChanged);
    return true;
}

}  // namespace draxel_host

// Puts back the window size and the counters and forgets the reactors, so that a later start does
// not inherit them.
void draxelResetViewports() {
    GraphicsState& g = graphics();
    g.viewportReactors.clear();
    g.layoutReactors.clear();
    g.displayUpdates = 0;
    g.windowWidth = 800;
    g.windowHeight = 600;
    g.tilemodeWithoutDrawing = 1;
}

void draxelCheckStaleTransients();
void draxelResetTransients();

// stopHost, after the documents are closed.
void draxelResetGraphics() {
    // The check comes first and ends the process if stale entries were recorded, so the resets run
    // only after a run without them.
    draxelCheckStaleTransients();
    // The remaining drawings go before the window size and the reactors are reset.
    graphics().drawings.clear();
    draxelResetViewports();
    draxelResetTransients();
}
