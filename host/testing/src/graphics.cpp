// The testing API of the viewports and graphics: the user's changes to viewports and views,
// the transients, the graphics objects alive, and pictures rendered, written and read.

#include <algorithm>

#include <cairo.h>

#include "draxel/sysvars.h"
#include "draxel_testing/graphics.h"
#include "cairo_pixels.h"
#include "graphics_state.h"
#include "renderer.h"
#include "sysvars_internal.h"
#include "viewport_changes.h"

using draxel_host::graphics;
using draxel_host::TransientEntry;

namespace draxel_testing {

// ---- the drawing window and its viewports ----

void setDrawingWindowSize(int width, int height) { draxel_host::setDrawingWindowSize(width, height); }

// Read straight from the graphics state rather than through a host call.
void drawingWindowSize(int& width, int& height) {
    width = graphics().windowWidth;
    height = graphics().windowHeight;
}

std::vector<int> viewportNumbers() { return draxel_host::viewportNumbers(); }
// The lookup can answer null, as transients below allows for, so test the pointer before use.
KvViewport* viewport(int number) { return kvedViewportOfNumber(number); }
int splitViewport(int number, bool vertical) { return draxel_host::splitViewport(number, vertical); }
bool joinModelViewports() { return draxel_host::joinModelViewports(); }
// The viewport is made current by setting the CVPORT variable, and true means that the variable
// was accepted. The value is a 16-bit integer, so the number must fit in one.
bool activateViewport(int number) {
    return draxel_host::setSysVarForced(L"CVPORT", KvResBuf::ofShort(static_cast<int16_t>(number))) == RTNORM;
}
int addLayoutViewport(int left, int top, int right, int bottom) {
    return draxel_host::addLayoutViewport(left, top, right, bottom);
}
bool eraseLayoutViewport(int number) { return draxel_host::eraseLayoutViewport(number); }
bool setViewportOn(int number, bool on) { return draxel_host::setViewportOn(number, on); }
bool switchLayout(const KvString& name) { return KvDbLayoutManager::get()->setCurrentLayout(name) == Drxl::eOk; }
bool invalidateViewport(int number) { return draxel_host::invalidateViewport(number); }

// ---- views ----

bool setView(int number, const KvViewData& view) { return draxel_host::setView(number, view); }
bool panView(int number, const KvGeVector3d& by) { return draxel_host::panView(number, by); }
bool zoomView(int number, double factor) { return draxel_host::zoomView(number, factor); }
bool orbitView(int number, double aroundZ, double up) { return draxel_host::orbitView(number, aroundZ, up); }
bool twistView(int number, double radians) { return draxel_host::twistView(number, radians); }
bool setPerspective(int number, bool on, double lensLength) {
    return draxel_host::setPerspective(number, on, lensLength);
}
bool setInteractive(int number, bool on) { return draxel_host::setInteractive(number, on); }
// Cast by number: the testing and the host GraphicsKind must keep the same values for the same
// kinds.
bool setGraphicsKind(int number, GraphicsKind kind) {
    return draxel_host::setGraphicsKind(number, static_cast<draxel_host::GraphicsKind>(kind));
}
int displayUpdates() { return graphics().displayUpdates; }
void graphicsObjectCounts(int& kernels, int& devices, int& views) {
    draxel_host::graphicsObjectCounts(kernels, devices, views);
}

// ---- transients ----

std::vector<TransientRecord> transients(int viewportNumber) {
    std::vector<TransientRecord> out;
    KvViewport* vp = kvedViewportOfNumber(viewportNumber);
    // An unknown viewport gives the same empty list as a viewport without transients.
    if (!vp) return out;
    // Sorted as a copy, so asking for the list does not change the order the viewport itself
    // keeps.
    std::vector<TransientEntry> list = vp->impl().transients;
    // Orders by mode, then by sub-mode: (2, 0), (1, 5), (1, 2) come out as (1, 2), (1, 5), (2, 0).
    // The sort is stable, so entries equal in both keep the viewport's order, which a plain sort
    // would not promise.
    std::stable_sort(list.begin(), list.end(), [](const TransientEntry& a, const TransientEntry& b) {
        if (a.mode != b.mode) return a.mode < b.mode;
        return a.subMode < b.subMode;
    });
    for (const TransientEntry& e : list) out.push_back({e.drawable, e.className, e.mode, e.subMode, e.updates});
    return out;
}

void setTransientManagerAvailable(bool available) { graphics().transientManagerAvailable = available; }

namespace {
std::vector<StaleTransient> records(const std::vector<draxel_host::StaleTransient>& stale) {
    std::vector<StaleTransient> out;
    for (const auto& s : stale) out.push_back({s.className, s.viewportNumber, s.mode, s.subMode});
    return out;
}
}  // namespace

// Leaves the host's list as it is, so repeated calls report the same entries again;
// takeStaleTransients empties it.
std::vector<StaleTransient> staleTransients() { return records(graphics().stale); }

std::vector<StaleTransient> takeStaleTransients() {
    std::vector<draxel_host::StaleTransient> taken;
    // Swapping with an empty list takes the entries and clears the host's list in one step, so the
    // next call returns only what was added since.
    taken.swap(graphics().stale);
    return records(taken);
}

// ---- pictures ----

KvCmEntityColor modelBackground() { return draxel_host::modelBackground(); }
KvCmEntityColor paperBackground() { return draxel_host::paperBackground(); }

namespace {
// The host's picture handed over.
bool handOver(bool rendered, draxel_host::Picture& from, Picture& to) {
    // The size and pixels are handed over whatever the flag says, so a failed rendering also
    // replaces the caller's picture.
    to.width = from.width;
    to.height = from.height;
    // Moved rather than copied, which spares a copy of the whole image; the host's picture must
    // not be used for its pixels afterwards.
    to.pixels = std::move(from.pixels);
    // Returning the flag lets callers render and hand over in one expression. The rendering is an
    // argument, so it has finished before this body reads the picture, which comes in by
    // reference.
    return rendered;
}
}  // namespace

bool renderViewport(int number, Picture& picture) {
    draxel_host::Picture rendered;
    // The looked-up viewport goes to the renderer untested, so an unknown number is left for the
    // renderer to deal with.
    return handOver(draxel_host::renderViewportPicture(kvedViewportOfNumber(number), rendered), rendered, picture);
}

bool renderWindow(Picture& picture) {
    draxel_host::Picture rendered;
    return handOver(draxel_host::renderWindowPicture(rendered), rendered, picture);
}

bool renderTopView(const std::vector<KvGiDrawable*>& drawables, const KvGePoint3d& minPoint, const KvGePoint3d& maxPoint,
                   int width, int height, Picture& picture) {
    draxel_host::Picture rendered;
    return handOver(draxel_host::renderTopViewPicture(drawables, minPoint, maxPoint, width, height, rendered), rendered,
                    picture);
}

bool writePng(const Picture& picture, const std::string& path, std::string* error) {
    // Refused before cairo is called, so no file is written for an empty picture.
    if (picture.width <= 0 || picture.height <= 0) {
        if (error) *error = "empty picture";
        return false;
    }
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, picture.width, picture.height);
    // Cairo requires a flush before the pixels of a surface are touched directly, and the matching
    // cairo_surface_mark_dirty after the loop so that it notices the change.
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < picture.height; ++y) {
        // The stride counts bytes, not pixels, so the row address is worked out on the byte
        // pointer and only then cast to 32-bit words.
        auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * stride);
        for (int x = 0; x < picture.width; ++x) {
            // Cairo's ARGB32 format holds colours already multiplied by their alpha, so each pixel
            // is converted on the way in.
            row[x] = draxel_host::premultipliedWord(picture.at(x, y));
        }
    }
    cairo_surface_mark_dirty(s);
    cairo_status_t status = cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
    // The status was kept in a variable before the surface was destroyed, and its text is a
    // constant string of cairo, so both can still be used here.
    if (status != CAIRO_STATUS_SUCCESS) {
        if (error) *error = cairo_status_to_string(status);
        return false;
    }
    return true;
}

bool readPng(const std::string& path, Picture& picture) {
    // On failure cairo returns a surface in an error state rather than null, so asking for its
    // status and destroying it are valid in either case.
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    draxel_host::Picture read;
    // When the file cannot be read, the && stops here and the caller's picture stays as it was.
    // Once the surface is good, handOver replaces it even if the conversion reports failure.
    bool ok = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS && handOver(draxel_host::pictureOf(s, read), read, picture);
    cairo_surface_destroy(s);
    return ok;
}

}  // namespace draxel_testing
