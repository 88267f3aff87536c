#pragma once
// Testing API of the host's viewports and graphics: change views and viewports as the user
// would (each change tells the reactors, as the running host does), look at transients, add
// entities, and render viewports into pictures.

#include <string>
#include <vector>

#include "draxel/db.h"
#include "draxel/gi.h"
#include "draxel/gi_draw.h"
#include "draxel/gi_image.h"
#include "draxel/viewport.h"

namespace draxel_testing {

// ---- the drawing window and its viewports (of the current drawing) ----

// Resizes the drawing window; every viewport keeps its share of it (800 x 600 at start).
DRAXEL_API void setDrawingWindowSize(int width, int height);
DRAXEL_API void drawingWindowSize(int& width, int& height);
// The numbers of the viewports shown now, in the host's order.
DRAXEL_API std::vector<int> viewportNumbers();
DRAXEL_API KvViewport* viewport(int number);
// Splits a viewport (not a paper-space viewport) into two: side by side (vertical true) or one
// above the other. The new one takes the right or lower half and the same view. Answers its
// number, 0 when it cannot be split.
DRAXEL_API int splitViewport(int number, bool vertical);
// Goes back to one model-space viewport (the active one keeps the window); the others are
// destroyed and their records erased.
DRAXEL_API bool joinModelViewports();
// Activates the viewport ("CVPORT" is set, as the user clicking into it).
DRAXEL_API bool activateViewport(int number);
// Adds a viewport entity to the current layout with the pixel rectangle (window pixels, y
// downward: left, top, right, bottom) and model space's view; answers its number, 0 outside a
// layout.
DRAXEL_API int addLayoutViewport(int left, int top, int right, int bottom);
// Erases a layout's viewport entity (and its VX-table record).
DRAXEL_API bool eraseLayoutViewport(int number);
DRAXEL_API bool setViewportOn(int number, bool on);
// Shows a layout ("Model" for model space).
DRAXEL_API bool switchLayout(const KvString& name);
// Tells the viewport reactors that the viewport's graphics must be made again.
DRAXEL_API bool invalidateViewport(int number);

// ---- views; each change tells the editor reactors (viewChanged) ----

DRAXEL_API bool setView(int number, const KvViewData& view);
// Moves the view by a vector in drawing units.
DRAXEL_API bool panView(int number, const KvGeVector3d& by);
// Divides the view height by the factor (2 shows things twice as large).
DRAXEL_API bool zoomView(int number, double factor);
// Turns the direction about the target: by the angles (radians) about the world Z axis and
// then up from the XY plane.
DRAXEL_API bool orbitView(int number, double aroundZ, double up);
DRAXEL_API bool twistView(int number, double radians);
// Perspective on (with a lens in millimetres, 0 keeping the viewport's) or off; also tells
// the viewport reactors that the graphics changed.
DRAXEL_API bool setPerspective(int number, bool on, double lensLength = 0);
// The user starts or stops changing the view (orbiting): the graphics view's interactive flag.
DRAXEL_API bool setInteractive(int number, bool on);
// Replaces the viewport's graphics view: none, one of the 2-D kernel (no tag) or one of the
// 3-D drawing kernel (tag "3D Drawing"); the viewport reactors hear of it.
enum class GraphicsKind { kNone, k2D, k3DDrawing };
DRAXEL_API bool setGraphicsKind(int number, GraphicsKind kind);
// How often kvedUpdateDisplay was called.
DRAXEL_API int displayUpdates();
// Graphics kernels, devices and views alive now (a viewport's own views included).
DRAXEL_API void graphicsObjectCounts(int& kernels, int& devices, int& views);

// ---- transients ----

struct TransientRecord {
    const KvGiDrawable* drawable = nullptr;
    std::string className;  // the drawable's class when it was added
    int mode = 0;
    int subMode = 0;
    int updates = 0;
};
// The live transients of a shown viewport, in drawing order.
DRAXEL_API std::vector<TransientRecord> transients(int viewportNumber);
// Makes kvgiGetTransientManager answer null (or the manager again).
DRAXEL_API void setTransientManagerAvailable(bool available);

// A transient whose drawable was destroyed while a viewport still held it. The host drops it
// from the viewport (so nothing draws a dead drawable) and keeps this record; stopHost aborts
// the process with the records on stderr unless a test took them, so every test checks this.
struct StaleTransient {
    std::string className;
    int viewportNumber = 0;
    int mode = 0;
    int subMode = 0;
};
DRAXEL_API std::vector<StaleTransient> staleTransients();
// Answers the records and forgets them.
DRAXEL_API std::vector<StaleTransient> takeStaleTransients();

// ---- entities ----

// Adds a line to the current drawing's model space (or, with paper true, to the current
// layout's sheet); answers its id.
DRAXEL_API KvDbObjectId addLine(const KvGePoint3d& start, const KvGePoint3d& end,
                                const KvCmEntityColor& color = KvCmEntityColor(255, 255, 255), bool paper = false);

// ---- pictures ----

// Pixels in B, G, R, A order, rows from the top, straight alpha.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<KvGiPixelBGRA32> pixels;
    const KvGiPixelBGRA32& at(int x, int y) const { return pixels[size_t(y) * width + x]; }
    KvGiImageBGRA32 image() { return KvGiImageBGRA32(pixels.data(), uint32_t(width), uint32_t(height)); }
};
// The background the renderer fills model-space viewports with, and paper space's sheet.
DRAXEL_API KvCmEntityColor modelBackground();
DRAXEL_API KvCmEntityColor paperBackground();

// Renders one shown viewport at its pixel size: background, entities and transients.
DRAXEL_API bool renderViewport(int number, Picture& picture);
// Renders the whole drawing window: every visible viewport in its rectangle.
DRAXEL_API bool renderWindow(Picture& picture);
// Renders drawables (their world draw, else their viewport draw) in a parallel top view of the
// extents' x and y, onto a transparent picture of the given size.
DRAXEL_API bool renderTopView(const std::vector<KvGiDrawable*>& drawables, const KvGePoint3d& minPoint,
                              const KvGePoint3d& maxPoint, int width, int height, Picture& picture);
// How many threads a map image is rendered on, each drawing its own band of rows: 0 (the
// default) as many as the machine has cores, within the renderer's limit; 1 draws it all on
// the calling thread.
DRAXEL_API void setMapImageRenderThreads(unsigned threads);
DRAXEL_API bool writePng(const Picture& picture, const std::string& path, std::string* error = nullptr);
DRAXEL_API bool readPng(const std::string& path, Picture& picture);

}  // namespace draxel_testing
