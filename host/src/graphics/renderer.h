#pragma once
// The host's renderer, on Cairo: draws a view's entities, transients and user-interface
// elements, or any drawables over given extents, into a BGRA picture. Map-image rendering uses
// the same renderer with a parallel top view (renderTopView).

#include <cairo.h>

#include <memory>
#include <vector>

#include "draxel/gi_draw.h"
#include "picture.h"
#include "view_math.h"

class KvViewport;
class KvDbEntity;

namespace draxel_host {

// What a viewport draw reports of its viewport. A map image has no host viewport (number 0).
struct SceneInfo {
    int16_t number = 0;
    KvDbObjectId viewportId;
    KvViewport* host = nullptr;
};

// Draws into a Cairo context whose user space is the view's device pixels (x to the right,
// y downward from the view's top-left corner).
class SceneRenderer {
public:
    SceneRenderer(cairo_t* cr, const ViewProjection& projection, const SceneInfo& info);
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;
    // Traits, then the world draw, then (when that answers false) the viewport draw.
    void drawDrawable(KvGiDrawable* drawable);
    void drawEntity(KvDbEntity* entity);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

// The whole viewport (background, transients under the entities, the entities, the other
// transients and the user-interface elements) onto a context at the viewport's origin.
void renderViewportOnto(cairo_t* cr, KvViewport* viewport);
// The background model-space viewports are filled with, and paper space's sheet.
KvCmEntityColor modelBackground();
KvCmEntityColor paperBackground();
// The pixels of a Cairo image surface.
bool pictureOf(cairo_surface_t* surface, Picture& picture);
bool renderViewportPicture(KvViewport* viewport, Picture& picture);
bool renderWindowPicture(Picture& picture);
bool renderTopViewPicture(const std::vector<KvGiDrawable*>& drawables, const KvGePoint3d& minPoint,
                          const KvGePoint3d& maxPoint, int width, int height, Picture& picture);

}  // namespace draxel_host
