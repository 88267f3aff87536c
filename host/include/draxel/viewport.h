#pragma once
// Viewports of a drawing and the views they show.
//
// A drawing shows either model space ("TILEMODE" 1), through one or more tiled viewports that
// are viewport-table records, or a paper-space layout ("TILEMODE" 0), through the paper-space
// viewport itself (number 1, "CVPORT" 1) and the layout's viewport entities (numbers 2 and up).
// The queries by viewport number (the pixel conversions, the graphics views, the transient
// manager) look among the viewports the working drawing shows now.
//
// A view: the view plane passes through the target, normal to the direction (which points
// from the scene towards the viewer). Its axes, x to the right and y up on the screen, start
// from the direction's base axes (for a view from above, world X and Y; otherwise x along
// Z x direction and y along direction x x) turned counter-clockwise on the screen by the twist:
// a drawing line along the base x axis appears turned by the twist. The centre is the view-plane
// point at the middle of the viewport, in those axes; the height is the view plane's height
// shown by the viewport, and the width follows from the pixel rectangle's width-to-height ratio.
// A perspective view looks from the camera, on the direction at distance height * lens / 24
// from the target (a 35 mm film lens whose 24 mm frame spans the view height at the target).
//
// Pixels: window pixel coordinates count x to the right and y downward from the drawing
// window's top-left corner; pixel (i, j) covers [i, i + 1) x [j, j + 1). World to pixel and pixel
// to world are exact inverses: a pixel goes to the point of the view plane that it shows, and
// back.

#include <cstdint>
#include <string>

#include "draxel/db.h"
#include "draxel/ge.h"
#include "draxel/kv_core.h"

class KvGiDrawable;
class KvGsView;
class IKvVpUiElement;

// The view of a viewport.
struct KvViewData {
    KvGePoint3d target;
    KvGeVector3d direction{0, 0, 1};  // from the scene towards the viewer; normalised when set
    double twist = 0;                 // radians, counter-clockwise on the screen
    double height = 100;              // drawing units of the view plane
    KvGePoint2d center;               // view-plane coordinates of the viewport's middle
    bool perspective = false;
    double lensLength = 50;           // millimetres
};

// One corner of a viewport's pixel rectangle, y counted upward from the window's bottom.
struct KvPixelCorner {
    int x = 0;
    int y = 0;
    bool operator==(const KvPixelCorner&) const = default;
};

// What a viewport's module-side answer of "does the current graphics view carry the tag
// "3D Drawing"" was, for which view object. The module fills it; the host only keeps it.
struct KvGsViewTagCache {
    const KvGsView* view = nullptr;
    bool is3dDrawing = false;
};

// The viewport user-interface elements the host keeps per viewport, drawn over the drawing
// while visible. The list owns its elements: removing one deletes it, and so does the host when
// it discards the viewport.
class DRAXEL_API KvVpUiElementList {
public:
    KvVpUiElementList();
    ~KvVpUiElementList();
    KvVpUiElementList(const KvVpUiElementList&) = delete;
    KvVpUiElementList& operator=(const KvVpUiElementList&) = delete;

    // Takes the element; false for null or one already in the list.
    bool add(IKvVpUiElement* element);
    // Removes and deletes every element of the kind; answers how many.
    int removeAllOfKind(int32_t kind);
    IKvVpUiElement* findFirstOfKind(int32_t kind) const;
    // The element's data changed (counted, for tests).
    void elementChanged(IKvVpUiElement* element);
    // Asks the host to draw the element again (counted, for tests).
    void redraw(IKvVpUiElement* element, bool regenerate, bool updateNow);

    size_t count() const;
    IKvVpUiElement* at(size_t index) const;
    int changeCount() const;
    int redrawCount() const;

    // Host internals: lets go of an element being destroyed elsewhere; answers its class name
    // when it was in the list.
    bool forget(const KvGiDrawable* drawable, std::string& className);

private:
    KvArray<IKvVpUiElement*> m_elements;
    KvArray<std::string> m_classNames;
    int m_changes = 0;
    int m_redraws = 0;
};

// A viewport of a drawing. The host makes and destroys them; the module reads them.
class DRAXEL_API KvViewport {
public:
    ~KvViewport();
    KvViewport(const KvViewport&) = delete;
    KvViewport& operator=(const KvViewport&) = delete;

    // The number by which the host's queries find the viewport among those shown now.
    int16_t number() const;
    // A model-space tiled viewport's viewport-table record; null for paper-space viewports.
    KvDbObjectId vpRecId() const;
    // A paper-space viewport's entity (the paper-space viewport itself has one too); null for
    // model-space viewports.
    KvDbObjectId vportEntityId() const;
    KvDbDatabase* database() const;
    // True for a layout's paper-space viewport (which shows the sheet, not model space).
    bool isPaperSpaceViewport() const;
    // A layout's viewport entity may be switched off; model-space viewports are always on.
    bool isOn() const;

    // The pixel rectangle in the drawing window, y counted upward: the first corner is the
    // upper-left one, the second the lower-right one.
    KvPixelCorner firstCorner() const;
    KvPixelCorner secondCorner() const;
    // The drawing window's client height in pixels.
    int windowClientHeight() const;
    int pixelWidth() const;
    int pixelHeight() const;

    const KvViewData& view() const;
    KvGePoint3d viewTarget() const;
    KvGeVector3d viewDirection() const;
    double viewTwist() const;
    double viewHeight() const;
    // Width-to-height ratio of the pixel rectangle.
    double aspectRatio() const;
    double viewWidth() const;
    KvGePoint2d viewCenter() const;
    bool isPerspective() const;
    double lensLength() const;
    // World directions of the screen's x and y axes.
    KvGeVector3d viewXAxis() const;
    KvGeVector3d viewYAxis() const;
    // The camera: for a parallel view, on the direction at the view height's distance.
    KvGePoint3d cameraPosition() const;
    // View-plane coordinates (x, y in the view plane, z along the direction) to world.
    KvGePoint3d viewPlaneToWorld(const KvGePoint3d& viewPlanePoint) const;
    // The view-plane point (z 0) that a world point is seen at; false behind a perspective camera.
    bool worldToViewPlane(const KvGePoint3d& world, KvGePoint3d& viewPlanePoint) const;
    // One pixel's size in drawing units in the view plane, horizontally and vertically.
    void pixelSize(double& px, double& py) const;

    // The viewport's own value of "GEOMAPMODE".
    int16_t geoMapMode() const;

    // The viewport's current 3-D graphics view, or null when it has none.
    KvGsView* graphicsView() const;
    KvGsViewTagCache& viewTagCache();
    KvVpUiElementList& uiElements();

    // Host internals.
    struct Impl;
    Impl& impl() const { return *m_impl; }
    explicit KvViewport(Impl* impl);

private:
    Impl* m_impl;
};

// The viewport the host's drawing operations and the per-viewport variables refer to. It is
// the active viewport unless a module made another current without activating it.
class DRAXEL_API KvHostGlobals {
public:
    virtual ~KvHostGlobals();
    virtual KvViewport* currentViewport() const = 0;
    // Makes a viewport of the globals' drawing current without activating it on screen; false
    // for a viewport of another drawing or one not shown now.
    virtual bool setCurrentViewport(KvViewport* viewport) = 0;
};
// The globals of the working drawing; null without one.
DRAXEL_API KvHostGlobals* kvAppServicesGlobals();
// The host's default globals (they follow the working drawing; without one, no viewport).
DRAXEL_API KvHostGlobals* kvDefaultGlobals();

// The viewports the working drawing shows now, in the host's order (model space: its tiles;
// a layout: the paper-space viewport, then the viewport entities); the visible ones leave out
// viewport entities that are off.
DRAXEL_API void getAllViewports(KvArray<KvViewport*>& viewports);
DRAXEL_API void getVisViewport(KvArray<KvViewport*>& viewports);
// The shown viewport of that number, or null.
DRAXEL_API KvViewport* kvedViewportOfNumber(int number);
// The active viewport's id (record id, else entity id); null without one.
DRAXEL_API KvDbObjectId kvedActiveViewportId();

// World point to window pixel of the viewport of that number, and back (see above). False for
// an unknown number, or a point behind a perspective camera.
DRAXEL_API bool kvedCoordFromWorldToPixel(int viewportNumber, const KvGePoint3d& world, KvGePoint2d& pixel);
DRAXEL_API bool kvedCoordFromPixelToWorld(int viewportNumber, const KvGePoint2d& pixel, KvGePoint3d& world);

// Asks the host to redraw the viewports (counted, for tests).
DRAXEL_API void kvedUpdateDisplay();

// ---- viewport reactors ----

// Second argument of viewportChanged.
enum KvViewportChange : int {
    kViewportRectChanged = 1,       // moved or resized
    kViewportGraphicsChanged = 2,   // its graphics view was replaced or its projection changed
    kViewportVisibilityChanged = 4, // switched on or off
};

class DRAXEL_API KvViewportReactor {
public:
    virtual ~KvViewportReactor();
    virtual void viewportChanged(KvViewport* viewport, int changes) {}
    virtual void viewportToBeDestroyed(KvViewport* viewport) {}
    virtual void viewportCreated(KvViewport* viewport) {}
    // The viewport's graphics must be made again (a regeneration, an undo of the viewport).
    virtual void viewportInvalidated(KvViewport* viewport) {}
};

DRAXEL_API void kvedKvViewportAddReactor(KvViewportReactor* reactor);
DRAXEL_API void kvedKvViewportRemoveReactor(KvViewportReactor* reactor);
