#pragma once
// Draw contexts: what a drawable draws with. The host hands a world draw (drawn once for every
// viewport) or a viewport draw (drawn per viewport, with the viewport's queries) to the
// drawable; both offer the same geometry.
//
// Coordinates: primitives are given in model coordinates, which the model-transform stack
// maps to world coordinates. A screen position transform (behaviour kKvGiScreenPosition) makes
// the following coordinates screen pixels of the viewport: origin at its lower-left corner,
// x to the right, y upward, plus the transform's offset; model transforms pushed after it act
// in those pixels.
//
// Images. Pixels are BGRA32 (B, G, R, A bytes), rows from the top; alpha is straight.
//  - KvGiGeometry::image (parallelogram) and kvgsImageViewport (four corners): pixel row 0
//    starts at the position (corners[0]) and runs along u (to corners[1]); rows advance along v
//    (towards corners[3]). Four corners that are not a parallelogram are mapped bilinearly.
//  - kvgsImageWorld: the position is the image's lower-left corner and the height vector
//    points up, so pixel row 0 lies at position + height, and the last row at the position.
// Transparency 0 draws every pixel opaque, 1 draws pixels of alpha 128 or more opaque and
// leaves the others out, 2 blends each pixel by its alpha. Filter 0 takes the nearest pixel,
// 1 interpolates smoothly. Under a perspective view an image is drawn in patches, each small
// enough that no pixel lands more than half a pixel from where the projection puts it.

#include <cstdint>

#include "draxel/db.h"
#include "draxel/ge.h"
#include "draxel/gi.h"
#include "draxel/gi_image.h"

class KvViewport;

struct KvCmEntityColor {
    uint8_t red = 255, green = 255, blue = 255;
    KvCmEntityColor() = default;
    KvCmEntityColor(uint8_t r, uint8_t g, uint8_t b) : red(r), green(g), blue(b) {}
    bool operator==(const KvCmEntityColor&) const = default;
};

enum KvGiFillType : int { kKvGiFillAlways = 1, kKvGiFillNever = 2 };
enum KvGiImageTransparency : int { kKvGiTransparencyOff = 0, kKvGiTransparency1Bit = 1, kKvGiTransparency8Bit = 2 };
enum KvGiImageFilter : int { kKvGiFilterNearest = 0, kKvGiFilterSmooth = 1 };

// Position transforms: where the following geometry's origin is.
enum KvGiPositionTransformBehavior : int {
    kKvGiWorldPosition = 0,     // model coordinates translated to a world point
    kKvGiViewportPosition = 1,  // the same, the offset being given in the view plane
    kKvGiScreenPosition = 2,    // screen pixels of the viewport, plus the offset
};
// Scale transforms, uniform, about the current origin: one model unit becomes ...
enum KvGiScaleTransformBehavior : int {
    kKvGiWorldScale = 0,             // x drawing units
    kKvGiViewportScale = 1,          // x pixels (in drawing units at the origin's depth)
    kKvGiScreenScale = 2,            // x screen pixels
    kKvGiViewportRelativeScale = 3,  // min(x * view width, y * view height) at the origin's depth
};

enum KvGiRegenType : int { kKvGiStandardDisplay = 2, kKvGiHideOrShadeCommand = 3, kKvGiRenderCommand = 4,
                           kKvGiForExtents = 7 };

// Traits of what is drawn next.
class DRAXEL_API KvGiSubEntityTraits {
public:
    virtual ~KvGiSubEntityTraits();
    virtual void setTrueColor(const KvCmEntityColor& color) = 0;
    virtual KvCmEntityColor trueColor() const = 0;
    // Polygons, circles and shells are filled while the fill type is kKvGiFillAlways.
    virtual void setFillType(KvGiFillType type) = 0;
    virtual KvGiFillType fillType() const = 0;
    // Line width in pixels (1 by default).
    virtual void setLineWeight(double pixels) = 0;
    virtual double lineWeight() const = 0;
    // Casts no shadow (1), receives none (2); kept, not used by this host's renderer.
    virtual void setShadowFlags(uint32_t flags) = 0;
    virtual uint32_t shadowFlags() const = 0;
};

class DRAXEL_API KvGiDrawableTraits : public KvGiSubEntityTraits {};

// A clip boundary: geometry is kept where its point, taken into clip space (the transform to
// clip space after the inverse block transform), lies inside the outline in clip space's x and
// y, and, with the front or back flag, where clip space's z is at most the front distance or
// at least the back distance. The outline lies in the plane of the normal through the point.
// With the draw-boundary flag the outline is drawn too.
struct KvGiClipBoundary {
    KvGeVector3d m_vNormal;
    KvGePoint3d m_ptPoint;
    KvArray<KvGePoint2d> m_aptPoints;
    KvGeMatrix3d m_xToClipSpace;
    KvGeMatrix3d m_xInverseBlockRefXForm;
    bool m_bClippingFront = false;
    bool m_bClippingBack = false;
    double m_dFrontClipZ = 0;
    double m_dBackClipZ = 0;
    bool m_bDrawBoundary = false;
};

class DRAXEL_API KvGiGeometry {
public:
    virtual ~KvGiGeometry();

    // ---- transforms ----
    virtual KvGeMatrix3d getModelToWorldTransform() const = 0;
    virtual bool pushModelTransform(const KvGeMatrix3d& transform) = 0;
    // Answers the transform pushed (pop with popModelTransform).
    virtual KvGeMatrix3d pushPositionTransform(KvGiPositionTransformBehavior behavior, const KvGePoint3d& offset) = 0;
    virtual KvGeMatrix3d pushPositionTransform(KvGiPositionTransformBehavior behavior, const KvGePoint2d& offset) = 0;
    virtual KvGeMatrix3d pushScaleTransform(KvGiScaleTransformBehavior behavior, const KvGePoint2d& extents) = 0;
    virtual bool popModelTransform() = 0;

    // ---- clip boundaries: apply to what is drawn until popped; nested ones intersect ----
    virtual bool pushClipBoundary(KvGiClipBoundary* boundary) = 0;
    virtual void popClipBoundary() = 0;

    // ---- primitives ----
    virtual bool circle(const KvGePoint3d& center, double radius, const KvGeVector3d& normal) = 0;
    virtual bool polyline(uint32_t count, const KvGePoint3d* points, const KvGeVector3d* normal = nullptr) = 0;
    // A closed polygon; filled with the fill type kKvGiFillAlways, else its outline.
    virtual bool polygon(uint32_t count, const KvGePoint3d* points) = 0;
    // A mesh: faceList holds, for each face, its vertex count and then its vertex indices.
    // Filled faces are flat-shaded by how squarely they face the viewer.
    virtual bool shell(uint32_t vertexCount, const KvGePoint3d* vertices, uint32_t faceListSize,
                       const int32_t* faceList) = 0;
    // One line of text in DejaVu Sans; height is its capital height, along normal x direction.
    virtual bool text(const KvGePoint3d& position, const KvGeVector3d& normal, const KvGeVector3d& direction,
                      double height, const KvString& message) = 0;
    // An image on a parallelogram: row 0 at origin along u, rows advancing along v.
    virtual bool image(const KvGiImageBGRA32& image, const KvGePoint3d& origin, const KvGeVector3d& u,
                       const KvGeVector3d& v, KvGiImageTransparency transparency, KvGiImageFilter filter) = 0;
    // An image on four corners: row 0 from corners[0] to corners[1], the last row from
    // corners[3] to corners[2].
    virtual bool imageCorners(const KvGiImageBGRA32& image, const KvGePoint3d corners[4],
                              KvGiImageTransparency transparency, KvGiImageFilter filter) = 0;
};

class DRAXEL_API KvGiWorldGeometry : public KvGiGeometry {};
class DRAXEL_API KvGiViewportGeometry : public KvGiGeometry {};

// The viewport a viewport draw draws into. A map image being rendered has no host viewport:
// its number is 0 and hostViewport is null.
class DRAXEL_API KvGiViewport {
public:
    virtual ~KvGiViewport();
    virtual int16_t viewportNumber() const = 0;
    virtual KvDbObjectId viewportObjectId() const = 0;
    virtual KvViewport* hostViewport() const = 0;
    virtual bool isPerspective() const = 0;
    // Unit vector from the target towards the viewer.
    virtual KvGeVector3d viewDir() const = 0;
    virtual KvGePoint3d getCameraLocation() const = 0;
    virtual KvGePoint3d getCameraTarget() const = 0;
    virtual KvGeVector3d getCameraUpVector() const = 0;
    // World to eye coordinates (x right, y up, z towards the viewer, origin at the target).
    virtual KvGeMatrix3d getWorldToEyeTransform() const = 0;
    // Pixels per drawing unit, horizontally and vertically, at a world point's depth.
    virtual void getNumPixelsInUnitSquare(const KvGePoint3d& point, KvGePoint2d& pixels) const = 0;
    virtual int pixelWidth() const = 0;
    virtual int pixelHeight() const = 0;
    // Projects a world point to the viewport's screen pixels (origin lower left, y up).
    virtual bool worldToScreen(const KvGePoint3d& world, KvGePoint2d& screen) const = 0;
};

class DRAXEL_API KvGiCommonDraw {
public:
    virtual ~KvGiCommonDraw();
    virtual KvGiGeometry* rawGeometry() const = 0;
    virtual KvGiSubEntityTraits& subEntityTraits() const = 0;
    virtual KvGiRegenType regenType() const = 0;
};

class DRAXEL_API KvGiWorldDraw : public KvGiCommonDraw {
public:
    virtual KvGiWorldGeometry& geometry() const = 0;
};

class DRAXEL_API KvGiViewportDraw : public KvGiCommonDraw {
public:
    virtual KvGiViewportGeometry& geometry() const = 0;
    virtual const KvGiViewport& viewport() const = 0;
    virtual KvDbObjectId viewportObjectId() const = 0;
};

// A world image: position at the lower-left corner, heightVector pointing up, pixel row 0 at
// position + heightVector (see above).
DRAXEL_API bool kvgsImageWorld(KvGiWorldDraw* wd, const KvGiImageBGRA32& image, const KvGePoint3d& position,
                               const KvGeVector3d& widthVector, const KvGeVector3d& heightVector, int transparency,
                               int filter);
// An image on four corners in the viewport draw: row 0 from corners[0] to corners[1], rows
// advancing towards corners[3]. False unless there are four corners.
DRAXEL_API bool kvgsImageViewport(KvGiViewportDraw* vd, const KvGiImageBGRA32& image,
                                  const KvArray<KvGePoint3d>& corners, int transparency, int filter);
