#pragma once
// Host internals of the viewports and graphics: each drawing's viewports, the transients they
// hold, and the process-wide graphics state (window size, reactors, counters, the record of
// transients whose drawable died).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "draxel/documents.h"
#include "draxel/gs.h"
#include "draxel/layout.h"
#include "draxel/viewport.h"
#include "reactor_list.h"
#include "view_math.h"

namespace draxel_host {

enum class ViewportKind { kModelTile, kPaper, kLayoutEntity };

// A viewport's graphics view: none, one of the 2-D kernel (no tag) or one of the 3-D drawing
// kernel (tag "3D Drawing").
enum class GraphicsKind { kNone, k2D, k3DDrawing };

// A transient whose drawable was destroyed while a viewport still held it (mode -1: a
// user-interface element).
struct StaleTransient {
    std::string className;
    int viewportNumber = 0;
    int mode = 0;
    int subMode = 0;
};

struct TransientEntry {
    KvGiDrawable* drawable = nullptr;
    std::string className;
    int mode = 0;
    int subMode = 0;
    uint64_t sequence = 0;
    int updates = 0;
};

struct DrawingViewports;

// The share of the drawing window a viewport covers (0 to 1, y downward).
struct WindowShare {
    double left = 0, top = 0, right = 1, bottom = 1;
};

}  // namespace draxel_host

struct KvViewport::Impl {
    draxel_host::DrawingViewports* drawing = nullptr;
    draxel_host::ViewportKind kind = draxel_host::ViewportKind::kModelTile;
    KvViewport* self = nullptr;
    // The database object behind the viewport (its record or its entity); its id is read from
    // it, so the viewport is found by that id as soon as the object is appended.
    KvDbObject* dbObject = nullptr;
    size_t layoutIndex = 0;  // layouts only
    int16_t number = 0;
    draxel_host::WindowShare share;
    KvViewData view;
    int16_t geoMapMode = 0;
    bool on = true;
    draxel_host::GraphicsKind graphicsKind = draxel_host::GraphicsKind::k3DDrawing;
    std::unique_ptr<KvGsView> gsView;
    KvGsViewTagCache tagCache;
    KvVpUiElementList uiElements;
    std::vector<draxel_host::TransientEntry> transients;

    // Pixel rectangle in the window, y downward.
    int left() const;
    int top() const;
    int right() const;
    int bottom() const;
    int width() const { return right() - left() > 0 ? right() - left() : 1; }
    int height() const { return bottom() - top() > 0 ? bottom() - top() : 1; }
    draxel_host::ViewProjection projection() const;
    // Brings the graphics view's camera in line with the view.
    void syncGraphicsView();
    void makeGraphicsView();
};

namespace draxel_host {

struct LayoutViewports {
    KvDbObjectId layoutId;
    KvString name;
    std::unique_ptr<KvViewport> paper;
    std::vector<std::unique_ptr<KvViewport>> entities;
    KvViewport* active = nullptr;
};

struct DrawingGlobals : KvHostGlobals {
    DrawingViewports* drawing = nullptr;
    KvViewport* currentViewport() const override;
    bool setCurrentViewport(KvViewport* viewport) override;
};

struct DrawingViewports {
    KvApDocument* document = nullptr;
    KvDbDatabase* database = nullptr;
    KvDbObjectId modelLayoutId;
    std::vector<std::unique_ptr<KvViewport>> tiles;
    KvViewport* activeTile = nullptr;
    std::vector<LayoutViewports> layouts;
    bool modelShown = true;    // "TILEMODE" 1
    size_t currentLayout = 0;  // the layout "TILEMODE" 0 shows
    KvViewport* active = nullptr;
    KvViewport* current = nullptr;  // the globals' current viewport
    DrawingGlobals globals;

    std::vector<KvViewport*> shown() const;
    std::vector<KvViewport*> visible() const;
    std::vector<KvViewport*> all() const;  // shown or not
    KvViewport* shownOfNumber(int number) const;
    KvString shownLayoutName() const;
    void renumber();
    void activate(KvViewport* viewport);
};

struct GraphicsState {
    std::map<const KvApDocument*, std::unique_ptr<DrawingViewports>> drawings;
    int windowWidth = 800, windowHeight = 600;
    ReactorList<KvViewportReactor*> viewportReactors;
    ReactorList<KvDbLayoutManagerReactor*> layoutReactors;
    int displayUpdates = 0;
    bool transientManagerAvailable = true;
    std::vector<draxel_host::StaleTransient> stale;
    uint64_t nextSequence = 1;
    int16_t tilemodeWithoutDrawing = 1;
};

// Never destroyed: drawables that die at process exit still ask it.
GraphicsState& graphics();
DrawingViewports* drawingOf(const KvApDocument* document);
DrawingViewports* workingDrawing();
// Every viewport of every drawing.
std::vector<KvViewport*> everyViewport();
// The drawing class name of a drawable (for the transient records).
std::string drawableClassName(const KvGiDrawable* drawable);

// Notifications.
void fireViewChanged();
void fireViewportChanged(KvViewport* viewport, int changes);
void fireViewportCreated(KvViewport* viewport);
void fireViewportToBeDestroyed(KvViewport* viewport);
void fireViewportInvalidated(KvViewport* viewport);

// Graphics kernels, devices and views alive now.
void graphicsObjectCounts(int& kernels, int& devices, int& views);

// The view a graphics view shows, in the viewport's terms, and back.
void viewToGraphicsView(const KvViewData& view, int widthPx, int heightPx, KvGsView& gsView);
KvViewData graphicsViewToView(const KvGsView& gsView, double aspect);

}  // namespace draxel_host
