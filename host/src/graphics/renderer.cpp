// The renderer: draw contexts over Cairo. Primitives go from model to world coordinates through
// the transform stack, are clipped against the camera's near plane and the clip boundaries, and
// are projected onto the view's pixels. Images are painted through affine patterns: one for an
// affine mapping, else patches refined until the affine approximation of each stays within
// half a pixel of the true mapping (perspective, or four corners that are no parallelogram).

#include "renderer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <functional>

#include "draxel/db.h"
#include "draxel/gi_transient.h"
#include "draxel/layout.h"
#include "draxel/sortents.h"
#include "draxel/viewport.h"
#include "draxel/vp_ui_element.h"
#include "cairo_pixels.h"
#include "graphics_state.h"
#include "runtime_state.h"
#include "text_font.h"

namespace draxel_host {

// A Cairo word 0xAARRGGBB lies in memory as B, G, R, A on a little-endian machine alone.
// imageSurface depends on that when it hands image bytes to Cairo uncopied.
static_assert(std::endian::native == std::endian::little, "pixels in B, G, R, A order are Cairo's ARGB words");

namespace {

// The block's entities from the bottom of its draw order to the top: the order of its
// sort-entities table when it has one, else the order they were added in.
KvArray<KvDbObjectId> drawOrderOf(KvDbDatabase* db, const KvDbBlockTableRecord& block) {
    auto* dict = dynamic_cast<KvDbDictionary*>(db->objectOf(block.extensionDictionary().handle()));
    KvDbObjectId tableId;
    // A missing or erased dictionary, a missing entry, an object of another type, an erased table
    // or a failed query all fall through to the order of entityIds below.
    if (dict && !dict->isErased() && dict->getAt(L"DRXL_SORTENTS", tableId) == Drxl::eOk) {
        auto* table = dynamic_cast<KvDbSortentsTable*>(db->objectOf(tableId.handle()));
        KvArray<KvDbObjectId> sorted;
        if (table && !table->isErased() && table->getFullDrawOrder(sorted) == Drxl::eOk) return sorted;
    }
    return block.entityIds();
}

}  // namespace

namespace {

// Largest distance allowed between a patch's affine map and the true mapping, measured at its
// corners and edge midpoints.
constexpr double kMaxPatchError = 0.45;  // pixels
// Each level halves both sides, so the smallest patch spans 1/1024 of the image in s and in t.
constexpr int kMaxPatchDepth = 10;
// Ten levels of four-way splitting could yield over a million patches. This bounds the list; once
// it is full, collectPatches returns without adding more.
constexpr size_t kMaxPatches = 20000;

const KvCmEntityColor kModelBackground(33, 40, 48);
const KvCmEntityColor kPaperBackground(255, 255, 255);
const KvCmEntityColor kPaperSurround(150, 150, 150);

// One level of the transform stack. With screen set, m leads to viewport pixels counted upwards
// from the bottom edge; otherwise it leads to world coordinates.
struct Frame {
    bool screen = false;
    KvGeMatrix3d m;
};

// A pushed boundary with its matrices fixed at the time of the push. An entry that is not usable
// stays on the stack, so that pops match pushes, and applyClips skips it.
struct ClipEntry {
    KvGiClipBoundary boundary;
    KvGeMatrix3d worldToClip;
    KvGeMatrix3d clipToWorld;
    bool usable = false;
};

// A point of an image with its parameters (s along u, t along v, both 0 to 1).
struct ParamPoint {
    KvGePoint3d p;
    double s = 0, t = 0;
};

template <class P, class F>
std::vector<P> clipByHalfSpace(const std::vector<P>& poly, F inside, std::function<P(const P&, const P&, double)> lerp) {
    std::vector<P> out;
    size_t n = poly.size();
    if (n == 0) return out;
    for (size_t i = 0; i < n; ++i) {
        const P& a = poly[i];
        const P& b = poly[(i + 1) % n];
        double fa = inside(a), fb = inside(b);
        if (fa >= 0) out.push_back(a);
        // The signs differ here, one value being negative and the other not, so the divisor cannot
        // be zero.
        if ((fa >= 0) != (fb >= 0)) out.push_back(lerp(a, b, fa / (fa - fb)));
    }
    return out;
}

KvGePoint3d lerpPoint(const KvGePoint3d& a, const KvGePoint3d& b, double t) { return a + (b - a) * t; }

// Sums over all edges instead of crossing two of them, so collinear leading points or a concave
// outline do no harm. A polygon without area gives the zero vector, which applyClips understands
// as having no plane of its own.
KvGeVector3d newellNormal(const std::vector<KvGePoint3d>& pts) {
    KvGeVector3d n;
    for (size_t i = 0; i < pts.size(); ++i) {
        const KvGePoint3d& a = pts[i];
        const KvGePoint3d& b = pts[(i + 1) % pts.size()];
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
    }
    return n.length() > 0 ? n.normal() : KvGeVector3d();
}

class Traits final : public KvGiDrawableTraits {
public:
    void setTrueColor(const KvCmEntityColor& c) override { color = c; }
    KvCmEntityColor trueColor() const override { return color; }
    void setFillType(KvGiFillType t) override { fill = t; }
    KvGiFillType fillType() const override { return fill; }
    // Zero, negative and NaN widths all fail the comparison and become one pixel.
    void setLineWeight(double px) override { weight = px > 0 ? px : 1; }
    double lineWeight() const override { return weight; }
    void setShadowFlags(uint32_t f) override { shadow = f; }
    uint32_t shadowFlags() const override { return shadow; }

    KvCmEntityColor color;
    KvGiFillType fill = kKvGiFillNever;
    double weight = 1;
    uint32_t shadow = 0;
};

// Image pixels as Cairo wants them: premultiplied, the transparency mode applied. An opaque
// image is drawn from its own pixels (Cairo's RGB24 words are B, G, R and an ignored byte), no
// copy; the surface only reads them, so threads may draw the same image at once.
cairo_surface_t* imageSurface(const KvGiImageBGRA32& image, KvGiImageTransparency transparency) {
    if (transparency == kKvGiTransparencyOff) {
        const int stride = int(image.width * sizeof(KvGiPixelBGRA32));
        // Cairo must want rows packed exactly as the image has them. If it asks for another
        // stride, the copying path below takes over with full alpha.
        if (cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, int(image.width)) == stride) {
            cairo_surface_t* s = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(image.pixels),
                                                                     CAIRO_FORMAT_RGB24, int(image.width),
                                                                     int(image.height), stride);
            // Cairo reports failure through an error surface, not a null pointer, so the status
            // has to be checked and the surface destroyed all the same.
            if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) return s;
            cairo_surface_destroy(s);
            return nullptr;
        }
    }
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(image.width), int(image.height));
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    // Cairo requires a flush before its pixels are touched directly, and cairo_surface_mark_dirty
    // afterwards so that it does not rely on stale content.
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (uint32_t y = 0; y < image.height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * stride);
        const KvGiPixelBGRA32* src = image.pixels + size_t(y) * image.width;
        for (uint32_t x = 0; x < image.width; ++x) {
            const KvGiPixelBGRA32& p = src[x];
            // Stays 255 when transparency is off. In 1-bit mode the threshold makes alpha 127
            // fully clear and 128 fully opaque.
            uint32_t a = 255;
            if (transparency == kKvGiTransparency8Bit) a = p.a;
            if (transparency == kKvGiTransparency1Bit) a = p.a >= 128 ? 255 : 0;
            row[x] = premultipliedWord(p, a);
        }
    }
    cairo_surface_mark_dirty(s);
    return s;
}

// Discards any path already on the context and leaves a closed one for the caller to fill or clip
// with.
void pathOf(cairo_t* cr, const std::vector<KvGePoint2d>& pts) {
    cairo_new_path(cr);
    for (size_t i = 0; i < pts.size(); ++i) {
        if (i == 0) {
            cairo_move_to(cr, pts[i].x, pts[i].y);
        } else {
            cairo_line_to(cr, pts[i].x, pts[i].y);
        }
    }
    cairo_close_path(cr);
}

// An affine map from image parameters (s, t) to device pixels: d = origin + s * du + t * dv.
struct Affine {
    KvGePoint2d origin;
    KvGePoint2d du, dv;
    KvGePoint2d at(double s, double t) const {
        return {origin.x + s * du.x + t * dv.x, origin.y + s * du.y + t * dv.y};
    }
};

// A piece of an image: clip says which pixels it covers, affine which part of the image they show.
// A piece cut by the near plane may have a corner count other than four.
struct Patch {
    std::vector<KvGePoint2d> clip;  // device polygon of the patch
    Affine affine;
    bool whole = false;             // the root patch: nothing clipped off
};

// Clears each column above and below its pivot, so no back substitution is needed. It works on a
// copy and leaves a and b unchanged. False means that the matrix is singular, as it is for sample
// points on one line.
bool solve3(double a[3][3], double b[3], double x[3]) {
    // Gaussian elimination with partial pivoting.
    int idx[3] = {0, 1, 2};
    double m[3][4];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) m[i][j] = a[i][j];
        m[i][3] = b[i];
    }
    for (int c = 0; c < 3; ++c) {
        int p = c;
        for (int r = c + 1; r < 3; ++r)
            if (std::fabs(m[r][c]) > std::fabs(m[p][c])) p = r;
        if (std::fabs(m[p][c]) < 1e-14) return false;
        for (int j = 0; j < 4; ++j) std::swap(m[c][j], m[p][j]);
        std::swap(idx[c], idx[p]);
        for (int r = 0; r < 3; ++r) {
            if (r == c) continue;
            double f = m[r][c] / m[c][c];
            for (int j = c; j < 4; ++j) m[r][j] -= f * m[c][j];
        }
    }
    for (int i = 0; i < 3; ++i) x[i] = m[i][3] / m[i][i];
    return true;
}

// Least-squares affine map through points with known parameters.
bool fitAffine(const std::vector<std::pair<KvGePoint2d, KvGePoint2d>>& samples, Affine& out) {
    double a[3][3] = {};
    double bx[3] = {}, by[3] = {};
    for (auto& [param, dev] : samples) {
        // Builds the normal equations for d = c0 + c1 * s + c2 * t. Device x and y share the
        // matrix and differ in the right-hand side. Three samples off one line are met exactly;
        // further ones are averaged by least squares.
        double v[3] = {1, param.x, param.y};
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) a[i][j] += v[i] * v[j];
            bx[i] += v[i] * dev.x;
            by[i] += v[i] * dev.y;
        }
    }
    double a2[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) a2[i][j] = a[i][j];
    double cx[3], cy[3];
    if (!solve3(a, bx, cx) || !solve3(a2, by, cy)) return false;
    // The solved coefficients are, in order, the constant, the factor of s and the factor of t.
    out.origin = {cx[0], cy[0]};
    out.du = {cx[1], cy[1]};
    out.dv = {cx[2], cy[2]};
    return true;
}

}  // namespace

// ---------------------------------------------------------------- the engine

class Engine final : public KvGiWorldGeometry, public KvGiViewportGeometry {
public:
    // The Cairo context is borrowed and must outlive the engine; the projection and scene info are
    // copied.
    Engine(cairo_t* cr, const ViewProjection& p, const SceneInfo& info) : m_cr(cr), m_p(p), m_info(info) { reset(); }

    // Leaves exactly one frame, which the many uses of m_frames.back() depend on. The traits are
    // assigned in place, so a pointer from traits() stays valid but loses its settings.
    void reset() {
        m_frames.assign(1, Frame{});
        m_clips.clear();
        m_traits = Traits();
    }
    Traits& traits() { return m_traits; }
    const ViewProjection& projection() const { return m_p; }
    const SceneInfo& info() const { return m_info; }

    // ---- transforms ----
    KvGeMatrix3d getModelToWorldTransform() const override { return m_frames.back().m; }

    // The new matrix stands on the right, so points pass through t first and then through the
    // frames below. The screen flag is inherited.
    bool pushModelTransform(const KvGeMatrix3d& t) override {
        Frame f = m_frames.back();
        f.m = f.m * t;
        m_frames.push_back(f);
        return true;
    }

    KvGeMatrix3d pushPositionTransform(KvGiPositionTransformBehavior behavior, const KvGePoint3d& offset) override {
        if (behavior == kKvGiScreenPosition) return pushPositionTransform(behavior, KvGePoint2d(offset.x, offset.y));
        KvGeMatrix3d t = KvGeMatrix3d::translation(offset.asVector());
        pushModelTransform(t);
        return t;
    }

    KvGeMatrix3d pushPositionTransform(KvGiPositionTransformBehavior behavior, const KvGePoint2d& offset) override {
        // Starts from a fresh frame instead of multiplying onto the current one: until it is
        // popped, model transforms below it have no effect, and coordinates are pixels from the
        // lower left.
        if (behavior == kKvGiScreenPosition) {
            Frame f;
            f.screen = true;
            f.m = KvGeMatrix3d::translation(KvGeVector3d(offset.x, offset.y, 0));
            m_frames.push_back(f);
            return f.m;
        }
        KvGeMatrix3d t;
        if (behavior == kKvGiViewportPosition) {
            // The offset is a view-plane point; the origin moves there.
            KvGePoint3d world = m_p.viewPlaneToWorld(KvGePoint3d(offset.x, offset.y, 0));
            // The translation acts inside the current frame, so the world point has to be brought
            // back through that frame's matrix first.
            KvGeMatrix3d inverse;
            invertAffine(m_frames.back().m, inverse);
            t = KvGeMatrix3d::translation(inverse.apply(world).asVector());
        } else {
            t = KvGeMatrix3d::translation(KvGeVector3d(offset.x, offset.y, 0));
        }
        pushModelTransform(t);
        return t;
    }

    // Gives a uniform scale. World scale uses extents.x as it is; the others turn pixels or
    // fractions of the view into model units at the depth of the frame's origin. For 20 pixels at
    // 0.5 units per pixel in a frame scaled by 2, s is 20 * 0.5 / 2 = 5, so one model unit covers
    // 10 world units, or 20 pixels.
    KvGeMatrix3d pushScaleTransform(KvGiScaleTransformBehavior behavior, const KvGePoint2d& extents) override {
        const Frame& top = m_frames.back();
        double s = extents.x;
        if (!top.screen && behavior != kKvGiWorldScale) {
            KvGePoint3d origin = top.m.apply(KvGePoint3d::kOrigin);
            double unitsPerPixel = m_p.unitsPerPixelAt(origin);
            double ratio = unitsPerPixel / m_p.sy;  // depth relative to the target plane
            if (behavior == kKvGiViewportRelativeScale) {
                // The extents are fractions of the view, and the smaller result wins so that the
                // drawing fits both ways. The ratio keeps its apparent size the same at other
                // depths in perspective.
                s = std::min(extents.x * m_p.viewWidth * ratio, extents.y * m_p.viewHeight * ratio);
            } else {
                s = extents.x * unitsPerPixel;
            }
            // The frame's own scale is already in the matrix: take it out.
            double frameScale = top.m.apply(KvGeVector3d::kXAxis).length();
            // A frame that flattens its x axis has length 0 and is left uncorrected, avoiding a
            // division by zero.
            if (frameScale > 0) s /= frameScale;
        } else if (top.screen && behavior == kKvGiViewportRelativeScale) {
            // Screen frames already count in pixels: a fraction of 0.1 both ways in an 800 x 600
            // view gives min(80, 60) = 60. Other behaviours keep extents.x unchanged.
            s = std::min(extents.x * m_p.width, extents.y * m_p.height);
        }
        KvGeMatrix3d t = KvGeMatrix3d::scaling(s, KvGePoint3d::kOrigin);
        pushModelTransform(t);
        return t;
    }

    // Refuses to remove the bottom frame, so surplus pops from a drawable cannot empty the stack.
    bool popModelTransform() override {
        if (m_frames.size() <= 1) return false;
        m_frames.pop_back();
        return true;
    }

    // ---- clip boundaries ----
    bool pushClipBoundary(KvGiClipBoundary* boundary) override {
        if (!boundary) return false;
        ClipEntry e;
        e.boundary = *boundary;
        KvGeMatrix3d worldToModel;
        invertAffine(m_frames.back().m, worldToModel);
        // Read from right to left: world to the current model space, then through the inverse
        // block transform, then to clip space. As it is computed now, model transforms pushed
        // later do not move the boundary.
        e.worldToClip = boundary->m_xToClipSpace * boundary->m_xInverseBlockRefXForm * worldToModel;
        e.usable = boundary->m_aptPoints.size() >= 3 && invertAffine(e.worldToClip, e.clipToWorld);
        m_clips.push_back(e);
        // The outline lies at z = 0 of clip space and repeats its first point to close. Boundaries
        // pushed earlier still clip it, as only this entry is taken off during the stroke.
        if (e.usable && boundary->m_bDrawBoundary && !m_frames.back().screen) {
            std::vector<KvGePoint3d> outline;
            for (const KvGePoint2d& q : boundary->m_aptPoints) outline.push_back(e.clipToWorld.apply(KvGePoint3d(q.x, q.y, 0)));
            outline.push_back(outline.front());
            // Drawn unclipped by itself.
            m_clips.pop_back();
            strokeWorld(outline);
            m_clips.push_back(e);
        }
        return true;
    }

    void popClipBoundary() override {
        if (!m_clips.empty()) m_clips.pop_back();
    }

    // ---- primitives ----
    bool circle(const KvGePoint3d& center, double radius, const KvGeVector3d& normal) override {
        // Written as a negated test so that a NaN radius is refused too.
        if (!(radius > 0)) return false;
        KvGeVector3d n = normal.length() > 0 ? normal.normal() : KvGeVector3d::kZAxis;
        KvGeVector3d a = n.perpVector();
        KvGeVector3d b = n.crossProduct(a).normal();
        std::vector<KvGePoint3d> pts;
        // Steps of 5 degrees. The chords stray from the true circle by about 0.1 percent of the
        // radius, under half a pixel for a radius of 500 pixels.
        const int segments = 72;
        for (int i = 0; i < segments; ++i) {
            double t = 2 * M_PI * i / segments;
            pts.push_back(center + a * (radius * std::cos(t)) + b * (radius * std::sin(t)));
        }
        // polygon closes its own outline, whereas polyline needs the first point repeated.
        if (m_traits.fill == kKvGiFillAlways) return polygon(uint32_t(pts.size()), pts.data());
        pts.push_back(pts.front());
        return polyline(uint32_t(pts.size()), pts.data(), nullptr);
    }

    bool polyline(uint32_t count, const KvGePoint3d* points, const KvGeVector3d*) override {
        if (count < 2 || !points) return false;
        // Screen frames go straight to pixels: neither the near plane nor the pushed clip
        // boundaries apply to them.
        if (m_frames.back().screen) {
            std::vector<KvGePoint2d> dev;
            for (uint32_t i = 0; i < count; ++i) dev.push_back(screenToDevice(points[i]));
            cairo_save(m_cr);
            cairo_new_path(m_cr);
            for (size_t i = 0; i < dev.size(); ++i) {
                if (i == 0) cairo_move_to(m_cr, dev[i].x, dev[i].y);
                else cairo_line_to(m_cr, dev[i].x, dev[i].y);
            }
            stroke();
            cairo_restore(m_cr);
            return true;
        }
        std::vector<KvGePoint3d> world;
        // Points stay in world coordinates until strokeWorld has cut them at the near plane; a
        // point behind the camera has no usable projection.
        for (uint32_t i = 0; i < count; ++i) world.push_back(m_frames.back().m.apply(points[i]));
        return strokeWorld(world);
    }

    bool polygon(uint32_t count, const KvGePoint3d* points) override {
        if (count < 3 || !points) return false;
        // Without fill the polygon becomes a closed line, which takes on the line weight.
        if (m_traits.fill != kKvGiFillAlways) {
            std::vector<KvGePoint3d> closed(points, points + count);
            closed.push_back(points[0]);
            return polyline(uint32_t(closed.size()), closed.data(), nullptr);
        }
        if (m_frames.back().screen) {
            std::vector<KvGePoint2d> dev;
            for (uint32_t i = 0; i < count; ++i) dev.push_back(screenToDevice(points[i]));
            cairo_save(m_cr);
            pathOf(m_cr, dev);
            setColor(m_traits.color, 1);
            cairo_fill(m_cr);
            cairo_restore(m_cr);
            return true;
        }
        std::vector<KvGePoint3d> world;
        for (uint32_t i = 0; i < count; ++i) world.push_back(m_frames.back().m.apply(points[i]));
        return fillWorld(world, m_traits.color, 1);
    }

    // The face list holds a count followed by that many vertex indices: 4, 0, 1, 2, 3, 3, 4, 5, 6
    // is a quadrilateral and then a triangle. Faces are collected, sorted by the depth of their
    // centroids and painted over one another, as there is no depth buffer.
    bool shell(uint32_t vertexCount, const KvGePoint3d* vertices, uint32_t faceListSize, const int32_t* faceList) override {
        if (!vertices || !faceList) return false;
        struct Face {
            std::vector<KvGePoint3d> pts;
            double depth;
        };
        std::vector<Face> faces;
        bool screen = m_frames.back().screen;
        for (uint32_t i = 0; i < faceListSize;) {
            // A negative count is accepted and read as its absolute value.
            int32_t n = std::abs(faceList[i++]);
            // After a bad count the start of the next face is unknown, so reading stops. The faces
            // found so far are still drawn.
            if (n < 3 || i + uint32_t(n) > faceListSize) break;
            Face f;
            bool ok = true;
            KvGePoint3d c;
            for (int32_t k = 0; k < n; ++k) {
                int32_t v = faceList[i + uint32_t(k)];
                // A bad index costs this face alone, because i moves past all its entries either
                // way.
                if (v < 0 || uint32_t(v) >= vertexCount) {
                    ok = false;
                    break;
                }
                KvGePoint3d p = m_frames.back().m.apply(vertices[v]);
                f.pts.push_back(p);
                c = c + p.asVector() / double(n);
            }
            i += uint32_t(n);
            if (!ok) continue;
            // The view direction points towards the viewer, so the negated product grows with
            // distance. In a screen frame z itself is kept, and there a greater z is nearer.
            f.depth = screen ? c.z : (m_p.perspective ? -(c - m_p.camera).dotProduct(m_p.dir) : -(c - m_p.target).dotProduct(m_p.dir));
            faces.push_back(std::move(f));
        }
        // Farthest first, so nearer faces cover them.
        std::stable_sort(faces.begin(), faces.end(), [&](const Face& a, const Face& b) {
            // The two orders differ because screen depth grows towards the viewer and world depth
            // away from it. The stable sort leaves faces of equal depth in list order.
            return screen ? a.depth < b.depth : a.depth > b.depth;
        });
        for (Face& f : faces) {
            // The points already went through the frame's matrix, so the outline must not go
            // through polyline, which would apply it a second time.
            if (m_traits.fill != kKvGiFillAlways) {
                f.pts.push_back(f.pts.front());
                if (screen) {
                    polylineScreenWorld(f.pts);
                } else {
                    strokeWorld(f.pts);
                }
                continue;
            }
            KvGeVector3d n = newellNormal(f.pts);
            KvGePoint3d centre;
            for (auto& p : f.pts) centre = centre + p.asVector() / double(f.pts.size());
            KvGeVector3d toViewer = screen ? KvGeVector3d::kZAxis
                                           : (m_p.perspective ? (m_p.camera - centre).normal() : m_p.dir);
            // Runs from 0.35 for a face seen edge-on to 1 for one facing the viewer; at 60 degrees
            // it is 0.35 + 0.65 * 0.5 = 0.675. The absolute value makes the winding of the face
            // irrelevant.
            double shade = 0.35 + 0.65 * std::fabs(n.dotProduct(toViewer));
            if (screen) {
                std::vector<KvGePoint2d> dev;
                for (auto& p : f.pts) dev.push_back(KvGePoint2d(p.x, m_p.height - p.y));
                cairo_save(m_cr);
                pathOf(m_cr, dev);
                setColor(m_traits.color, shade);
                cairo_fill(m_cr);
                cairo_restore(m_cr);
            } else {
                fillWorld(f.pts, m_traits.color, shade, true);
            }
        }
        return true;
    }

    // Projects the start point and the points one text height along and above the baseline, then
    // takes the affine map through these three for the whole string. Under perspective the string
    // therefore keeps the scale it has at its start.
    bool text(const KvGePoint3d& position, const KvGeVector3d& normal, const KvGeVector3d& direction, double height,
              const KvString& message) override {
        if (!(height > 0) || message.empty()) return false;
        KvGeVector3d x = direction.length() > 0 ? direction.normal() : KvGeVector3d::kXAxis;
        KvGeVector3d n = normal.length() > 0 ? normal.normal() : KvGeVector3d::kZAxis;
        KvGeVector3d y = n.crossProduct(x);
        if (!(y.length() > 0)) return false;
        y = y.normal();
        KvGePoint2d o, dx, dy;
        if (!modelToDevice(position, o) || !modelToDevice(position + x * height, dx) || !modelToDevice(position + y * height, dy))
            return false;
        cairo_matrix_t m;
        // Dividing by height gives pixels per model unit. The second column is negated because
        // glyph coordinates in Cairo run downwards while y here points up.
        cairo_matrix_init(&m, (dx.x - o.x) / height, (dx.y - o.y) / height, -(dy.x - o.x) / height, -(dy.y - o.y) / height,
                          o.x, o.y);
        double det = m.xx * m.yy - m.xy * m.yx;
        // Text seen edge-on collapses to a line. Passing such a matrix to cairo_transform would
        // put the context into an error state that lasts, and later drawing would be lost.
        if (!(std::fabs(det) > 1e-12)) return false;
        cairo_save(m_cr);
        if (!m_frames.back().screen) {
            KvGePoint3d wp = m_frames.back().m.apply(position);
            if (!applyClips(newellNormalOf(x, y), wp)) {
                cairo_restore(m_cr);
                return true;
            }
        }
        // Has to follow applyClips, whose outlines are given in pixels and would be distorted by
        // the text matrix.
        cairo_transform(m_cr, &m);
        // Dividing by the cap height makes capitals come out height units tall: were the ratio
        // 0.75, a height of 3 would ask for font size 4.
        if (useTextFont(m_cr, height / dejaVuCapHeight())) {
            setColor(m_traits.color, 1);
            cairo_move_to(m_cr, 0, 0);
            std::string utf8 = narrow(message);
            cairo_show_text(m_cr, utf8.c_str());
        }
        cairo_restore(m_cr);
        return true;
    }

    bool image(const KvGiImageBGRA32& img, const KvGePoint3d& origin, const KvGeVector3d& u, const KvGeVector3d& v,
               KvGiImageTransparency transparency, KvGiImageFilter filter) override {
        // Goes round the image in the order (s, t) = (0, 0), (1, 0), (1, 1), (0, 1), which
        // ImageMapping and drawImage expect; imageCorners callers must supply the same order.
        KvGePoint3d corners[4] = {origin, origin + u, origin + u + v, origin + v};
        return drawImage(img, corners, transparency, filter);
    }

    bool imageCorners(const KvGiImageBGRA32& img, const KvGePoint3d corners[4], KvGiImageTransparency transparency,
                      KvGiImageFilter filter) override {
        if (!corners) return false;
        return drawImage(img, corners, transparency, filter);
    }

private:
    static KvGeVector3d newellNormalOf(const KvGeVector3d& x, const KvGeVector3d& y) { return x.crossProduct(y).normal(); }

    // Screen frames count y upwards and Cairo downwards: in a view 600 pixels high, y = 10 becomes
    // 590.
    KvGePoint2d screenToDevice(const KvGePoint3d& model) const {
        KvGePoint3d s = m_frames.back().m.apply(model);
        return KvGePoint2d(s.x, m_p.height - s.y);
    }

    bool modelToDevice(const KvGePoint3d& model, KvGePoint2d& dev) const {
        if (m_frames.back().screen) {
            dev = screenToDevice(model);
            return true;
        }
        return m_p.worldToDevice(m_frames.back().m.apply(model), dev);
    }

    // Signed distance in front of the near plane, negative behind it: with a near distance of 1, a
    // point 5 ahead of the camera gives 4. A parallel view has no near plane, so the constant 1
    // makes every point pass.
    double frontOf(const KvGePoint3d& p) const {
        return m_p.perspective ? -(p - m_p.camera).dotProduct(m_p.dir) - m_p.nearDistance() : 1;
    }

    void setColor(const KvCmEntityColor& c, double factor) {
        factor = std::clamp(factor, 0.0, 1.0);
        cairo_set_source_rgb(m_cr, c.red / 255.0 * factor, c.green / 255.0 * factor, c.blue / 255.0 * factor);
    }

    // The width is in pixels because the callers leave the context unscaled.
    void stroke() {
        setColor(m_traits.color, 1);
        cairo_set_line_width(m_cr, m_traits.weight);
        cairo_set_line_join(m_cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(m_cr);
    }

    void polylineScreenWorld(const std::vector<KvGePoint3d>& pts) {
        cairo_save(m_cr);
        cairo_new_path(m_cr);
        for (size_t i = 0; i < pts.size(); ++i) {
            double x = pts[i].x, y = m_p.height - pts[i].y;
            if (i == 0) cairo_move_to(m_cr, x, y);
            else cairo_line_to(m_cr, x, y);
        }
        stroke();
        cairo_restore(m_cr);
    }

    // Must run before project. An edge from in front of the camera to behind it would otherwise be
    // projected to the wrong side.
    std::vector<KvGePoint3d> clipFront(const std::vector<KvGePoint3d>& poly) const {
        if (!m_p.perspective) return poly;
        return clipByHalfSpace<KvGePoint3d>(poly, [this](const KvGePoint3d& p) { return frontOf(p); }, lerpPoint);
    }

    std::vector<KvGePoint2d> project(const std::vector<KvGePoint3d>& poly) const {
        std::vector<KvGePoint2d> out;
        for (const KvGePoint3d& p : poly) {
            KvGePoint2d d;
            // Points of a polygon clipped to the near plane are in front; the guard keeps a
            // rounding off the plane from dropping one.
            if (!m_p.worldToDevice(p, d)) {
                KvGePoint3d q = p - m_p.dir * (m_p.nearDistance() * 1e-6);
                if (!m_p.worldToDevice(q, d)) continue;
            }
            out.push_back(d);
        }
        return out;
    }

    // Intersects the cairo clip with every pushed boundary, lifted onto the primitive's plane
    // (normal n through p0; a zero normal takes each boundary's own axis). False when nothing
    // of the primitive can remain.
    bool applyClips(const KvGeVector3d& planeNormal, const KvGePoint3d& p0) {
        // Clips add up on the Cairo context, so the caller must have called cairo_save and must
        // restore even on false, when some boundaries may already be in force.
        for (const ClipEntry& c : m_clips) {
            if (!c.usable) continue;
            // Not normalised on purpose: the step z below is counted in lengths of this vector.
            KvGeVector3d axis = c.clipToWorld.apply(KvGeVector3d::kZAxis);
            KvGeVector3d n = planeNormal.length() > 0 ? planeNormal : axis.normal();
            double denom = n.dotProduct(axis);
            // A plane along the boundary's axis meets the prism in a strip the outline cannot
            // describe; such a primitive is drawn unclipped by this boundary.
            if (std::fabs(denom) < 1e-9 * axis.length()) continue;
            std::vector<KvGePoint3d> lifted;
            for (const KvGePoint2d& q : c.boundary.m_aptPoints) {
                KvGePoint3d a = c.clipToWorld.apply(KvGePoint3d(q.x, q.y, 0));
                // Solves for the step along the axis that reaches the plane. With a horizontal
                // plane at height 5, a vertical axis of length 1 and a boundary point at height 0,
                // z is 5.
                double z = n.dotProduct(p0 - a) / denom;
                lifted.push_back(a + axis * z);
            }
            auto clipZ = [&](const KvGePoint3d& p) { return c.worldToClip.apply(p).z; };
            // The lifted outline loses whatever lies beyond the front or back clip depth, so a
            // tilted primitive is cut where its own plane passes through that depth.
            if (c.boundary.m_bClippingFront)
                lifted = clipByHalfSpace<KvGePoint3d>(
                    lifted, [&](const KvGePoint3d& p) { return c.boundary.m_dFrontClipZ - clipZ(p); }, lerpPoint);
            if (c.boundary.m_bClippingBack)
                lifted = clipByHalfSpace<KvGePoint3d>(
                    lifted, [&](const KvGePoint3d& p) { return clipZ(p) - c.boundary.m_dBackClipZ; }, lerpPoint);
            lifted = clipFront(lifted);
            std::vector<KvGePoint2d> dev = project(lifted);
            if (dev.size() < 3) return false;
            pathOf(m_cr, dev);
            cairo_clip(m_cr);
        }
        return true;
    }

    // Draws an open run of segments; callers repeat the first point for a closed shape. Each
    // segment is cut at the near plane by itself, since the polygon clipper would join the loose
    // ends.
    bool strokeWorld(const std::vector<KvGePoint3d>& world) {
        if (world.size() < 2) return false;
        cairo_save(m_cr);
        // A line has no plane, so the zero normal makes each boundary be lifted along its own axis
        // to the depth of the first point.
        if (!applyClips(KvGeVector3d(), world[0])) {
            cairo_restore(m_cr);
            return true;
        }
        cairo_new_path(m_cr);
        // True while the Cairo path ends where the next segment starts, which keeps the round
        // joins. After a cut or skipped segment the next one begins with a new move.
        bool open = false;
        for (size_t i = 0; i + 1 < world.size(); ++i) {
            KvGePoint3d a = world[i], b = world[i + 1];
            double fa = frontOf(a), fb = frontOf(b);
            if (fa < 0 && fb < 0) {
                open = false;
                continue;
            }
            bool aClipped = false;
            if (fa < 0) {
                // With fa = -1 and fb = 3 the cut lies at -1 / -4 = 0.25 of the way from a to b.
                a = lerpPoint(a, b, fa / (fa - fb));
                aClipped = true;
            }
            // Both ends behind was handled above, so a is in front and unchanged here, and fa
            // still belongs to it.
            if (fb < 0) b = lerpPoint(a, b, fa / (fa - fb));
            KvGePoint2d da, db;
            // A cut point lies on the near plane itself, where rounding can make the projection
            // refuse it. The retry moves it away from the viewer by a millionth of the near
            // distance.
            if (!m_p.worldToDevice(a, da) && !m_p.worldToDevice(a - m_p.dir * (m_p.nearDistance() * 1e-6), da)) continue;
            if (!m_p.worldToDevice(b, db) && !m_p.worldToDevice(b - m_p.dir * (m_p.nearDistance() * 1e-6), db)) continue;
            if (!open || aClipped) cairo_move_to(m_cr, da.x, da.y);
            cairo_line_to(m_cr, db.x, db.y);
            open = fb >= 0;
        }
        stroke();
        cairo_restore(m_cr);
        return true;
    }

    bool fillWorld(const std::vector<KvGePoint3d>& world, const KvCmEntityColor& color, double shade,
                   bool seamless = false) {
        std::vector<KvGePoint3d> poly = clipFront(world);
        std::vector<KvGePoint2d> dev = project(poly);
        // A polygon wholly behind the camera or without enough points left is a success with
        // nothing to draw. Returning before cairo_save keeps saves and restores paired.
        if (dev.size() < 3) return true;
        cairo_save(m_cr);
        // The plane comes from the whole polygon, not from what the near plane left of it.
        if (!applyClips(newellNormal(world), world[0])) {
            cairo_restore(m_cr);
            return true;
        }
        pathOf(m_cr, dev);
        setColor(color, shade);
        if (seamless) {
            // Faces of one mesh meet without the background showing through their edges.
            cairo_fill_preserve(m_cr);
            // The line is centred on the edge, so it reaches 0.375 pixel beyond the face and
            // covers the antialiased gap to its neighbour.
            cairo_set_line_width(m_cr, 0.75);
            cairo_stroke(m_cr);
        } else {
            cairo_fill(m_cr);
        }
        cairo_restore(m_cr);
        return true;
    }

    // ---- images ----

    struct ImageMapping {
        KvGePoint3d c[4];  // model corners
        bool screen = false;
        KvGeMatrix3d m;
        // Blends the four corners bilinearly and then applies the frame: s = t = 0.5 gives their
        // average. For a parallelogram this is affine; other corner layouts bend it, which is what
        // makes patches necessary.
        KvGePoint3d point(double s, double t) const {
            KvGeVector3d a = c[0].asVector() * ((1 - s) * (1 - t)) + c[1].asVector() * (s * (1 - t)) +
                             c[2].asVector() * (s * t) + c[3].asVector() * ((1 - s) * t);
            return m.apply(KvGePoint3d(a.x, a.y, a.z));
        }
    };

    bool deviceOf(const ImageMapping& map, const KvGePoint3d& p, KvGePoint2d& d) const {
        if (map.screen) {
            d = KvGePoint2d(p.x, m_p.height - p.y);
            return true;
        }
        return m_p.worldToDevice(p, d);
    }

    // Clip-plane values of a point: all must be >= 0 for it to be seen.
    std::array<double, 5> planes(const ImageMapping& map, const KvGePoint3d& p) const {
        // Pixel distances from the four edges of the view. The constant 1 stands in for the near
        // plane, which screen frames lack.
        if (map.screen) {
            double x = p.x, y = m_p.height - p.y;
            return {x, m_p.width - x, y, m_p.height - y, 1};
        }
        double x, y, w;
        m_p.homogeneous(p, x, y, w);
        const double hw = m_p.viewWidth / 2, hh = m_p.viewHeight / 2;
        // Comparing x with hw * w instead of x / w with hw avoids a division that would fail or
        // change sign for points at or behind the camera.
        return {x + hw * w, hw * w - x, y + hh * w, hh * w - y, m_p.perspective ? w * m_p.distance - m_p.nearDistance() : 1};
    }

    void collectPatches(const ImageMapping& map, double s0, double s1, double t0, double t1, int depth,
                        std::vector<Patch>& out) const {
        // Also stops the remaining branches of the recursion, as they share the same list.
        if (out.size() >= kMaxPatches) return;
        const double ss[4] = {s0, s1, s1, s0}, ts[4] = {t0, t0, t1, t1};
        KvGePoint3d w[4];
        std::array<double, 5> pl[4];
        for (int i = 0; i < 4; ++i) {
            w[i] = map.point(ss[i], ts[i]);
            pl[i] = planes(map, w[i]);
        }
        // All four corners must be outside the same plane. A patch lies within the hull of its
        // corners, so it is then wholly unseen; corners outside different planes may still span
        // the view.
        for (int k = 0; k < 5; ++k)
            if (pl[0][k] < 0 && pl[1][k] < 0 && pl[2][k] < 0 && pl[3][k] < 0) return;  // wholly outside
        bool allFront = pl[0][4] >= 0 && pl[1][4] >= 0 && pl[2][4] >= 0 && pl[3][4] >= 0;
        double sm = (s0 + s1) / 2, tm = (t0 + t1) / 2;
        auto split = [&] {
            collectPatches(map, s0, sm, t0, tm, depth + 1, out);
            collectPatches(map, sm, s1, t0, tm, depth + 1, out);
            collectPatches(map, sm, s1, tm, t1, depth + 1, out);
            collectPatches(map, s0, sm, tm, t1, depth + 1, out);
        };
        if (allFront) {
            KvGePoint2d d[4];
            for (int i = 0; i < 4; ++i) deviceOf(map, w[i], d[i]);
            KvGePoint2d centre;
            deviceOf(map, map.point(sm, tm), centre);
            double ds = s1 - s0, dt = t1 - t0;
            // Fits the affine map from averaged opposite edges, scaled up to the full parameter
            // range: edges 100 pixels long over s from 0.5 to 1 give du a length of 200. The
            // origin is then chosen so that the patch centre is met exactly.
            Affine a;
            a.du = KvGePoint2d(((d[1].x - d[0].x) + (d[2].x - d[3].x)) / 2 / ds, ((d[1].y - d[0].y) + (d[2].y - d[3].y)) / 2 / ds);
            a.dv = KvGePoint2d(((d[3].x - d[0].x) + (d[2].x - d[1].x)) / 2 / dt, ((d[3].y - d[0].y) + (d[2].y - d[1].y)) / 2 / dt);
            a.origin = KvGePoint2d(centre.x - sm * a.du.x - tm * a.dv.x, centre.y - sm * a.du.y - tm * a.dv.y);
            double error = 0;
            // The corners and edge midpoints are where the error is sampled; the centre is exact
            // by construction.
            const double es[8] = {s0, s1, s1, s0, sm, s1, sm, s0}, et[8] = {t0, t0, t1, t1, t0, tm, t1, tm};
            for (int i = 0; i < 8; ++i) {
                KvGePoint2d truth;
                deviceOf(map, map.point(es[i], et[i]), truth);
                KvGePoint2d approx = a.at(es[i], et[i]);
                error = std::max(error, std::hypot(truth.x - approx.x, truth.y - approx.y));
            }
            double size = 0;
            for (int i = 0; i < 4; ++i) size = std::max(size, std::hypot(d[(i + 1) % 4].x - d[i].x, d[(i + 1) % 4].y - d[i].y));
            // An unclipped parallelogram in a parallel view has no error and ends here at depth 0.
            // A patch whose sides are all shorter than a pixel is accepted too, since splitting it
            // would not show.
            if (error <= kMaxPatchError || depth >= kMaxPatchDepth || size < 1.0) {
                Patch p;
                p.clip.assign(d, d + 4);
                p.affine = a;
                // Marks the undivided image, which drawImage paints directly without a group.
                p.whole = depth == 0;
                out.push_back(std::move(p));
                return;
            }
            split();
            return;
        }
        // A patch crossing the near plane has corners that cannot be projected, so its error
        // cannot be measured. It is split until its pieces are in front, outside the view or at
        // the depth limit.
        if (depth < kMaxPatchDepth) {
            split();
            return;
        }
        // A last patch across the near plane: the part in front, mapped by the affine map that
        // fits its corners best.
        std::vector<ParamPoint> poly;
        for (int i = 0; i < 4; ++i) poly.push_back({w[i], ss[i], ts[i]});
        poly = clipByHalfSpace<ParamPoint>(
            poly, [this](const ParamPoint& q) { return frontOf(q.p); },
            [](const ParamPoint& a, const ParamPoint& b, double f) {
                // The parameters are cut at the same fraction as the point. That is exact, since s
                // and t run linearly along a patch edge.
                return ParamPoint{lerpPoint(a.p, b.p, f), a.s + (b.s - a.s) * f, a.t + (b.t - a.t) * f};
            });
        std::vector<std::pair<KvGePoint2d, KvGePoint2d>> samples;
        Patch p;
        for (const ParamPoint& q : poly) {
            KvGePoint2d dev;
            if (!m_p.worldToDevice(q.p, dev) && !m_p.worldToDevice(q.p - m_p.dir * (m_p.nearDistance() * 1e-6), dev))
                continue;
            samples.push_back({KvGePoint2d(q.s, q.t), dev});
            p.clip.push_back(dev);
        }
        // Fewer than three points, or points on one line in the parameters, determine no affine
        // map, and the sliver is left out.
        if (samples.size() < 3 || !fitAffine(samples, p.affine)) return;
        out.push_back(std::move(p));
    }

    // Cairo's pattern matrix leads from the drawing to the image, hence the inversion. For an
    // image 200 pixels wide with du.x = 400, the matrix before inversion has 2 device pixels per
    // image pixel. False means the image is squeezed to a line.
    static bool patternFor(cairo_pattern_t* pattern, const Affine& a, const KvGiImageBGRA32& img) {
        // Image pixels (i, j) sit at parameters (i / width, j / height).
        cairo_matrix_t m;
        cairo_matrix_init(&m, a.du.x / img.width, a.du.y / img.width, a.dv.x / img.height, a.dv.y / img.height, a.origin.x,
                          a.origin.y);
        if (cairo_matrix_invert(&m) != CAIRO_STATUS_SUCCESS) return false;
        cairo_pattern_set_matrix(pattern, &m);
        return true;
    }

    bool drawImage(const KvGiImageBGRA32& img, const KvGePoint3d corners[4], KvGiImageTransparency transparency,
                   KvGiImageFilter filter) {
        if (!img.pixels || img.width == 0 || img.height == 0) return false;
        ImageMapping map;
        for (int i = 0; i < 4; ++i) map.c[i] = corners[i];
        map.screen = m_frames.back().screen;
        map.m = m_frames.back().m;

        std::vector<Patch> patches;
        // Runs before the surface is made, so an image outside the view costs no pixel conversion.
        collectPatches(map, 0, 1, 0, 1, 0, patches);
        if (patches.empty()) return true;

        // The image's outline on screen.
        std::vector<KvGePoint2d> outline;
        KvGePoint3d w[4];
        // Corners 1 and 2 have s = 1, corners 2 and 3 have t = 1, giving the same round trip as
        // map.c.
        for (int i = 0; i < 4; ++i) w[i] = map.point(i == 1 || i == 2 ? 1 : 0, i >= 2 ? 1 : 0);
        if (map.screen) {
            for (int i = 0; i < 4; ++i) outline.push_back(KvGePoint2d(w[i].x, m_p.height - w[i].y));
        } else {
            outline = project(clipFront(std::vector<KvGePoint3d>(w, w + 4)));
        }
        if (outline.size() < 3) return true;

        cairo_surface_t* surface = imageSurface(img, transparency);
        if (!surface) return false;
        cairo_save(m_cr);
        // Boundaries are applied to the context before the outline clip, and both hold for all the
        // patches painted below.
        if (!map.screen && !applyClips(newellNormal(std::vector<KvGePoint3d>(w, w + 4)), w[0])) {
            cairo_restore(m_cr);
            cairo_surface_destroy(surface);
            return true;
        }
        pathOf(m_cr, outline);
        cairo_clip(m_cr);
        auto paint = [&](const Affine& a) {
            cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
            // Repeats the border pixels outwards, so filtering at the rim does not mix in
            // transparency and fade the edge.
            cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
            cairo_pattern_set_filter(pattern, filter == kKvGiFilterNearest ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
            if (patternFor(pattern, a, img)) {
                cairo_set_source(m_cr, pattern);
                cairo_paint(m_cr);
            }
            // Releases this function's reference; the context keeps its own for as long as the
            // pattern is its source.
            cairo_pattern_destroy(pattern);
        };
        if (patches.size() == 1 && patches[0].whole) {
            paint(patches[0].affine);
        } else {
            // Patches meet edge to edge without antialiasing (no seams), inside a group that the
            // antialiased outline then takes onto the picture in one go (so alpha blends once).
            cairo_push_group(m_cr);
            for (const Patch& p : patches) {
                cairo_save(m_cr);
                cairo_set_antialias(m_cr, CAIRO_ANTIALIAS_NONE);
                pathOf(m_cr, p.clip);
                cairo_clip(m_cr);
                paint(p.affine);
                cairo_restore(m_cr);
            }
            cairo_pop_group_to_source(m_cr);
            cairo_paint(m_cr);
        }
        // Also drops the context's source pattern and with it the reference to the surface, which
        // may point straight into the caller's pixels.
        cairo_restore(m_cr);
        cairo_surface_destroy(surface);
        return true;
    }

    cairo_t* m_cr;
    ViewProjection m_p;
    SceneInfo m_info;
    Traits m_traits;
    std::vector<Frame> m_frames;
    std::vector<ClipEntry> m_clips;
};

namespace {

// A read-only view of the engine's projection and scene info. It keeps a reference, so the engine
// must outlive it.
class GiViewportImpl final : public KvGiViewport {
public:
    explicit GiViewportImpl(const Engine& e) : m_e(e) {}
    int16_t viewportNumber() const override { return m_e.info().number; }
    KvDbObjectId viewportObjectId() const override { return m_e.info().viewportId; }
    KvViewport* hostViewport() const override { return m_e.info().host; }
    bool isPerspective() const override { return m_e.projection().perspective; }
    KvGeVector3d viewDir() const override { return m_e.projection().dir; }
    KvGePoint3d getCameraLocation() const override { return m_e.projection().camera; }
    KvGePoint3d getCameraTarget() const override { return m_e.projection().target; }
    KvGeVector3d getCameraUpVector() const override { return m_e.projection().ey; }
    KvGeMatrix3d getWorldToEyeTransform() const override {
        const ViewProjection& p = m_e.projection();
        KvGeMatrix3d m;
        // The rows are right, up and towards the viewer, and the origin is the target, so the
        // target maps to zero and z grows towards the viewer.
        const KvGeVector3d rows[3] = {p.ex, p.ey, p.dir};
        for (int i = 0; i < 3; ++i) {
            m.m[i][0] = rows[i].x;
            m.m[i][1] = rows[i].y;
            m.m[i][2] = rows[i].z;
            // Moves the target to the origin: with the target at (10, 0, 0) and ex along x, the
            // first entry is -10.
            m.m[i][3] = -rows[i].dotProduct(p.target.asVector());
        }
        return m;
    }
    void getNumPixelsInUnitSquare(const KvGePoint3d& point, KvGePoint2d& pixels) const override {
        const ViewProjection& p = m_e.projection();
        double ratio = p.unitsPerPixelAt(point) / p.sy;
        // Inverts units per pixel at the point's depth: with sx = 0.5 and a ratio of 2, one world
        // unit covers 1 / (0.5 * 2) = 1 pixel.
        pixels = KvGePoint2d(1 / (p.sx * ratio), 1 / (p.sy * ratio));
    }
    int pixelWidth() const override { return m_e.projection().width; }
    int pixelHeight() const override { return m_e.projection().height; }
    bool worldToScreen(const KvGePoint3d& world, KvGePoint2d& screen) const override {
        KvGePoint2d d;
        if (!m_e.projection().worldToDevice(world, d)) return false;
        // Turned back to count y from the bottom, the convention of screen frames, so the result
        // can be used as a screen position offset.
        screen = KvGePoint2d(d.x, m_e.projection().height - d.y);
        return true;
    }

private:
    const Engine& m_e;
};

class WorldDrawImpl final : public KvGiWorldDraw {
public:
    explicit WorldDrawImpl(Engine& e) : m_e(e) {}
    KvGiWorldGeometry& geometry() const override { return m_e; }
    // The engine has two geometry bases, and the cast names the one through which the common
    // interface is returned.
    KvGiGeometry* rawGeometry() const override { return static_cast<KvGiWorldGeometry*>(&m_e); }
    KvGiSubEntityTraits& subEntityTraits() const override { return m_e.traits(); }
    KvGiRegenType regenType() const override { return kKvGiStandardDisplay; }

private:
    Engine& m_e;
};

class ViewportDrawImpl final : public KvGiViewportDraw {
public:
    explicit ViewportDrawImpl(Engine& e) : m_e(e), m_vp(e) {}
    KvGiViewportGeometry& geometry() const override { return m_e; }
    KvGiGeometry* rawGeometry() const override { return static_cast<KvGiViewportGeometry*>(&m_e); }
    KvGiSubEntityTraits& subEntityTraits() const override { return m_e.traits(); }
    KvGiRegenType regenType() const override { return kKvGiStandardDisplay; }
    const KvGiViewport& viewport() const override { return m_vp; }
    KvDbObjectId viewportObjectId() const override { return m_e.info().viewportId; }

private:
    Engine& m_e;
    GiViewportImpl m_vp;
};

}  // namespace

// The engine is declared before world and vp because members are built in declaration order and
// both keep a reference to it.
struct SceneRenderer::Impl {
    Impl(cairo_t* cr, const ViewProjection& p, const SceneInfo& info) : cr(cr), engine(cr, p, info), world(engine), vp(engine) {}
    cairo_t* cr;
    Engine engine;
    WorldDrawImpl world;
    ViewportDrawImpl vp;
};

SceneRenderer::SceneRenderer(cairo_t* cr, const ViewProjection& projection, const SceneInfo& info)
    : m(std::make_unique<Impl>(cr, projection, info)) {}
SceneRenderer::~SceneRenderer() = default;

namespace {
// Drawables and entities draw alike: traits, the world draw, else the viewport draw.
template <class T, class Impl>
void drawOne(T* item, Impl& m) {
    if (!item) return;
    // Clears transforms, clips and traits that an earlier drawable left behind. It has to precede
    // setAttributes, whose settings it would otherwise wipe out.
    m.engine.reset();
    cairo_save(m.cr);
    item->setAttributes(&m.engine.traits());
    // A true result from worldDraw means that the item is complete; on false the
    // viewport-dependent draw follows on the same engine state.
    if (!item->worldDraw(&m.world)) item->viewportDraw(&m.vp);
    cairo_restore(m.cr);
}
}  // namespace

void SceneRenderer::drawDrawable(KvGiDrawable* drawable) { drawOne(drawable, *m); }
void SceneRenderer::drawEntity(KvDbEntity* entity) { drawOne(entity, *m); }

// ---------------------------------------------------------------- viewports

namespace {

void fill(cairo_t* cr, const KvCmEntityColor& c, double x, double y, double w, double h) {
    cairo_save(cr);
    cairo_set_source_rgb(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
    cairo_restore(cr);
}

// Compares addresses without following d, which may point to a drawable that has since been
// destroyed.
bool stillHeld(KvViewport* vp, const KvGiDrawable* d) {
    for (const TransientEntry& e : vp->impl().transients)
        if (e.drawable == d) return true;
    return false;
}

// Works through a sorted copy, so a draw call may change the viewport's own list. Checking that
// list again before each draw skips drawables removed meanwhile.
void drawTransients(SceneRenderer& r, KvViewport* vp, const std::vector<TransientEntry>& sorted,
                    const std::function<bool(const TransientEntry&)>& which) {
    for (const TransientEntry& e : sorted)
        if (which(e) && stillHeld(vp, e.drawable)) r.drawDrawable(e.drawable);
}

}  // namespace

// Paints from back to front: background and sheet, main-mode transients with a negative subMode,
// entities, the other main-mode transients, visible UI elements, transients of the remaining
// modes, and last the layout's viewport frames. Coordinates start at the context's current origin,
// which lets renderWindowPicture place viewports by translating.
void renderViewportOnto(cairo_t* cr, KvViewport* vp) {
    KvViewport::Impl& impl = vp->impl();
    ViewProjection p = impl.projection();
    SceneInfo info;
    info.number = vp->number();
    info.viewportId = vp->vpRecId().isNull() ? vp->vportEntityId() : vp->vpRecId();
    info.host = vp;
    bool paper = impl.kind == ViewportKind::kPaper;

    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, p.width, p.height);
    cairo_clip(cr);
    fill(cr, paper ? kPaperSurround : kModelBackground, 0, 0, p.width, p.height);
    SceneRenderer r(cr, p, info);
    if (paper) {
        // The sheet.
        KvGePoint2d a, b;
        // Takes the upper left and lower right corners, as device y runs downwards and the
        // rectangle needs positive sizes.
        p.worldToDevice(KvGePoint3d(0, 210, 0), a);
        p.worldToDevice(KvGePoint3d(297, 0, 0), b);
        fill(cr, kPaperBackground, a.x, a.y, b.x - a.x, b.y - a.y);
    }

    std::vector<TransientEntry> sorted = impl.transients;
    // Orders by mode and then subMode; the stable sort keeps entries equal in both in the order of
    // the viewport's list.
    std::stable_sort(sorted.begin(), sorted.end(), [](const TransientEntry& a, const TransientEntry& b) {
        if (a.mode != b.mode) return a.mode < b.mode;
        return a.subMode < b.subMode;
    });
    drawTransients(r, vp, sorted, [](const TransientEntry& e) { return e.mode == kKvGiMain && e.subMode < 0; });

    KvDbDatabase* db = vp->database();
    KvDbObjectId blockId;
    if (db) {
        // Model space is the fallback for a paper viewport without a drawing, with a layout index
        // out of range or with a layout object that is not found.
        blockId = db->modelSpaceId();
        if (paper && impl.drawing && impl.layoutIndex < impl.drawing->layouts.size()) {
            if (KvDbObject* layout = db->objectOf(impl.drawing->layouts[impl.layoutIndex].layoutId.handle()))
                blockId = static_cast<KvDbLayout*>(layout)->getBlockTableRecordId();
        }
    }
    // The renderer only looks: entities open for write elsewhere are drawn as they are.
    if (auto* block = db ? dynamic_cast<KvDbBlockTableRecord*>(db->objectOf(blockId.handle())) : nullptr) {
        for (const KvDbObjectId& id : drawOrderOf(db, *block)) {
            auto* entity = dynamic_cast<KvDbEntity*>(db->objectOf(id.handle()));
            // Viewport entities are passed over here; the frames of a layout's viewports are
            // stroked at the end.
            if (!entity || entity->isErased() || dynamic_cast<KvDbViewport*>(entity)) continue;
            r.drawEntity(entity);
        }
    }

    drawTransients(r, vp, sorted, [](const TransientEntry& e) { return e.mode == kKvGiMain && e.subMode >= 0; });
    KvVpUiElementList& ui = impl.uiElements;
    for (size_t i = 0; i < ui.count(); ++i) {
        IKvVpUiElement* e = ui.at(i);
        // The order of the tests matters: prepareForViewport is called on visible elements alone,
        // and a false result skips the drawing.
        if (e && e->isVisible() && e->prepareForViewport(vp)) r.drawDrawable(e);
    }
    drawTransients(r, vp, sorted, [](const TransientEntry& e) { return e.mode != kKvGiMain; });

    if (paper && impl.drawing && impl.layoutIndex < impl.drawing->layouts.size()) {
        // The frames of the layout's viewports.
        cairo_set_source_rgb(cr, 0.25, 0.25, 0.25);
        cairo_set_line_width(cr, 1);
        for (auto& e : impl.drawing->layouts[impl.layoutIndex].entities) {
            if (!e->impl().on) continue;
            // Positions are made relative to this viewport. The half pixel centres the line on
            // pixels and keeps it sharp: a frame starting at 10 and 100 wide runs from 10.5 to
            // 109.5 and covers pixels 10 to 109.
            cairo_rectangle(cr, e->impl().left() - impl.left() + 0.5, e->impl().top() - impl.top() + 0.5,
                            e->impl().width() - 1, e->impl().height() - 1);
            cairo_stroke(cr);
        }
    }
    cairo_restore(cr);
}

KvCmEntityColor modelBackground() { return kModelBackground; }
KvCmEntityColor paperBackground() { return kPaperBackground; }

// Converts Cairo's premultiplied words to straight alpha. False leaves the picture untouched and
// means that the surface offers no pixel data.
bool pictureOf(cairo_surface_t* s, Picture& picture) {
    cairo_surface_flush(s);
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    if (!data) return false;
    bool alpha = cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32;
    picture.width = w;
    picture.height = h;
    picture.pixels.assign(size_t(w) * h, KvGiPixelBGRA32());
    for (int y = 0; y < h; ++y) {
        // Rows are found through Cairo's stride, which may be wider than the pixels need, while
        // the picture is packed tightly.
        auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
        for (int x = 0; x < w; ++x) {
            // An RGB24 word's top byte means nothing: the pixel is opaque.
            picture.pixels[size_t(y) * w + x] = straightPixel(alpha ? row[x] : row[x] | 0xFF000000u);
        }
    }
    return true;
}

namespace {

// Owns an image surface and its context. Cairo returns error objects instead of null, so the
// destructor can run after a failure, but ok() must be checked before drawing.
struct Canvas {
    Canvas(int w, int h) {
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cr = cairo_create(surface);
    }
    ~Canvas() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    bool ok() const { return cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS && cairo_status(cr) == CAIRO_STATUS_SUCCESS; }
    cairo_surface_t* surface;
    cairo_t* cr;
};

}  // namespace

bool renderViewportPicture(KvViewport* vp, Picture& picture) {
    if (!vp) return false;
    Canvas c(vp->pixelWidth(), vp->pixelHeight());
    if (!c.ok()) return false;
    renderViewportOnto(c.cr, vp);
    return pictureOf(c.surface, picture);
}

bool renderWindowPicture(Picture& picture) {
    DrawingViewports* d = workingDrawing();
    if (!d) return false;
    GraphicsState& g = graphics();
    Canvas c(g.windowWidth, g.windowHeight);
    if (!c.ok()) return false;
    // Fills the whole window first, so areas that no viewport covers show the model background.
    fill(c.cr, kModelBackground, 0, 0, g.windowWidth, g.windowHeight);
    std::vector<KvViewport*> visible = d->visible();
    for (KvViewport* vp : visible) {
        cairo_save(c.cr);
        // Moves the origin to the viewport's corner; the restore after drawing keeps the offsets
        // from adding up.
        cairo_translate(c.cr, vp->impl().left(), vp->impl().top());
        renderViewportOnto(c.cr, vp);
        cairo_restore(c.cr);
    }
    if (d->modelShown && visible.size() > 1) {
        // Tiles are told apart by their borders; the active one's is lighter.
        for (KvViewport* vp : visible) {
            double shade = vp == d->active ? 0.85 : 0.45;
            cairo_set_source_rgb(c.cr, shade, shade, shade);
            cairo_set_line_width(c.cr, 1);
            cairo_rectangle(c.cr, vp->impl().left() + 0.5, vp->impl().top() + 0.5, vp->impl().width() - 1,
                            vp->impl().height() - 1);
            cairo_stroke(c.cr);
        }
    }
    return pictureOf(c.surface, picture);
}

// Draws the given drawables without a viewport or database. No background is painted and a new
// ARGB32 surface starts out clear, so untouched pixels keep alpha 0.
bool renderTopViewPicture(const std::vector<KvGiDrawable*>& drawables, const KvGePoint3d& minPoint,
                          const KvGePoint3d& maxPoint, int width, int height, Picture& picture) {
    if (width <= 0 || height <= 0) return false;
    Canvas c(width, height);
    if (!c.ok()) return false;
    SceneRenderer r(c.cr, ViewProjection::topView(minPoint, maxPoint, width, height), SceneInfo{});
    for (KvGiDrawable* d : drawables) r.drawDrawable(d);
    return pictureOf(c.surface, picture);
}

}  // namespace draxel_host

// ---------------------------------------------------------------- image helpers and testing

bool kvgsImageWorld(KvGiWorldDraw* wd, const KvGiImageBGRA32& image, const KvGePoint3d& position,
                    const KvGeVector3d& widthVector, const KvGeVector3d& heightVector, int transparency, int filter) {
    // The vertical direction is reversed for the engine: with position (0, 0) and height vector
    // (0, 10), the image starts at (0, 10) and its rows run down to (0, 0).
    if (!wd) return false;
    // Row 0 lies at the top: position + height, rows running down the height vector.
    return wd->geometry().image(image, position + heightVector, widthVector, -heightVector,
                                static_cast<KvGiImageTransparency>(transparency), static_cast<KvGiImageFilter>(filter));
}

bool kvgsImageViewport(KvGiViewportDraw* vd, const KvGiImageBGRA32& image, const KvArray<KvGePoint3d>& corners,
                       int transparency, int filter) {
    // The count must be exact because drawImage reads four corners from the bare pointer.
    if (!vd || corners.size() != 4) return false;
    return vd->geometry().imageCorners(image, corners.data(), static_cast<KvGiImageTransparency>(transparency),
                                       static_cast<KvGiImageFilter>(filter));
}

KvGiSubEntityTraits::~KvGiSubEntityTraits() = default;
KvGiGeometry::~KvGiGeometry() = default;
KvGiViewport::~KvGiViewport() = default;
KvGiCommonDraw::~KvGiCommonDraw() = default;
