#include "draxel_testing/live_maps.h"

#include "draxel/gi_draw.h"
#include "draxel/gi_transient.h"
#include "draxel/rx.h"
#include "draxel_testing/graphics.h"

namespace draxel_testing {

namespace {

// How the live map's tiles show in a viewport, under the drawing.
constexpr int kTileSubMode = -2;

// Draws a drawable's viewport graphics into nothing, noting whether it drew an image: a live
// map's tile draws its image only once the image has come.
class ImageProbe : public KvGiViewportDraw,
                   public KvGiViewportGeometry,
                   public KvGiViewport,
                   public KvGiSubEntityTraits {
public:
    explicit ImageProbe(KvViewport* viewport) : m_viewport(viewport) {}
    bool drawsImage(const KvGiDrawable* drawable) {
        m_image = false;
        // Drawing changes nothing of the drawable.
        const_cast<KvGiDrawable*>(drawable)->viewportDraw(this);
        return m_image;
    }

    // KvGiViewportDraw
    KvGiGeometry* rawGeometry() const override { return self(); }
    KvGiSubEntityTraits& subEntityTraits() const override { return *self(); }
    KvGiRegenType regenType() const override { return kKvGiStandardDisplay; }
    KvGiViewportGeometry& geometry() const override { return *self(); }
    const KvGiViewport& viewport() const override { return *this; }
    KvDbObjectId viewportObjectId() const override {
        return m_viewport->vpRecId().isNull() ? m_viewport->vportEntityId() : m_viewport->vpRecId();
    }

    // KvGiViewportGeometry: only images count.
    KvGeMatrix3d getModelToWorldTransform() const override { return KvGeMatrix3d(); }
    bool pushModelTransform(const KvGeMatrix3d&) override { return true; }
    KvGeMatrix3d pushPositionTransform(KvGiPositionTransformBehavior, const KvGePoint3d&) override { return {}; }
    KvGeMatrix3d pushPositionTransform(KvGiPositionTransformBehavior, const KvGePoint2d&) override { return {}; }
    KvGeMatrix3d pushScaleTransform(KvGiScaleTransformBehavior, const KvGePoint2d&) override { return {}; }
    bool popModelTransform() override { return true; }
    bool pushClipBoundary(KvGiClipBoundary*) override { return false; }
    void popClipBoundary() override {}
    bool circle(const KvGePoint3d&, double, const KvGeVector3d&) override { return true; }
    bool polyline(uint32_t, const KvGePoint3d*, const KvGeVector3d*) override { return true; }
    bool polygon(uint32_t, const KvGePoint3d*) override { return true; }
    bool shell(uint32_t, const KvGePoint3d*, uint32_t, const int32_t*) override { return true; }
    bool text(const KvGePoint3d&, const KvGeVector3d&, const KvGeVector3d&, double, const KvString&) override {
        return true;
    }
    bool image(const KvGiImageBGRA32& image, const KvGePoint3d&, const KvGeVector3d&, const KvGeVector3d&,
               KvGiImageTransparency, KvGiImageFilter) override {
        m_image = m_image || image.pixels != nullptr;
        return true;
    }
    bool imageCorners(const KvGiImageBGRA32& image, const KvGePoint3d*, KvGiImageTransparency,
                      KvGiImageFilter) override {
        m_image = m_image || image.pixels != nullptr;
        return true;
    }

    // KvGiViewport: the host viewport's view.
    int16_t viewportNumber() const override { return m_viewport->number(); }
    KvViewport* hostViewport() const override { return m_viewport; }
    bool isPerspective() const override { return m_viewport->isPerspective(); }
    KvGeVector3d viewDir() const override { return m_viewport->viewDirection(); }
    KvGePoint3d getCameraLocation() const override { return m_viewport->cameraPosition(); }
    KvGePoint3d getCameraTarget() const override { return m_viewport->viewTarget(); }
    KvGeVector3d getCameraUpVector() const override { return m_viewport->viewYAxis(); }
    KvGeMatrix3d getWorldToEyeTransform() const override { return KvGeMatrix3d(); }
    void getNumPixelsInUnitSquare(const KvGePoint3d&, KvGePoint2d& pixels) const override { pixels = {1, 1}; }
    int pixelWidth() const override { return m_viewport->pixelWidth(); }
    int pixelHeight() const override { return m_viewport->pixelHeight(); }
    bool worldToScreen(const KvGePoint3d&, KvGePoint2d&) const override { return false; }

    // KvGiSubEntityTraits
    void setTrueColor(const KvCmEntityColor&) override {}
    KvCmEntityColor trueColor() const override { return {}; }
    void setFillType(KvGiFillType) override {}
    KvGiFillType fillType() const override { return kKvGiFillNever; }
    void setLineWeight(double) override {}
    double lineWeight() const override { return 0; }
    void setShadowFlags(uint32_t) override {}
    uint32_t shadowFlags() const override { return 0; }

private:
    ImageProbe* self() const { return const_cast<ImageProbe*>(this); }

    KvViewport* m_viewport;
    bool m_image = false;
};

template <class Fn>
bool lookUp(Fn& fn, const char* signature) {
    fn = reinterpret_cast<Fn>(kvrxDynamicLinker()->getSymbolAddress(L"Mappix", signature));
    return fn != nullptr;
}

}  // namespace

bool LiveMapQueries::find() {
    const bool found =
        lookUp(isLiveMapDownloadInProgress, "KvGeoLocation::isLiveMapDownloadInProgress(KvViewport const*)") &&
        lookUp(getLiveMapType, "KvGeoLocation::getLiveMapType(KvViewport const*)") &&
        lookUp(registerDownloadCompletedReactor,
               "KvGeoLocation::registerDownloadCompletedReactor(std::function<void ()> const&, KvViewport const*)") &&
        lookUp(removeDownloadCompletedReactor, "KvGeoLocation::removeDownloadCompletedReactor(int, KvViewport const*)");
    if (!found) *this = LiveMapQueries();
    return found;
}

LiveMapTiles liveMapTiles(int viewportNumber) {
    LiveMapTiles tiles;
    KvViewport* shown = viewport(viewportNumber);
    if (!shown) return tiles;
    ImageProbe probe(shown);
    for (const TransientRecord& r : transients(viewportNumber)) {
        if (r.mode != kKvGiMain || r.subMode != kTileSubMode) continue;
        ++tiles.shown;
        tiles.withImage += probe.drawsImage(r.drawable);
    }
    return tiles;
}

LiveMapWatch::LiveMapWatch(const LiveMapQueries& queries, int viewportNumber)
    : m_queries(queries), m_number(viewportNumber) {}

LiveMapWatch::~LiveMapWatch() { stop(); }

bool LiveMapWatch::listen() {
    const KvViewport* shown = viewport(m_number);
    if (shown && m_id == 0) {
        m_id = m_queries.registerDownloadCompletedReactor([finished = m_finished] { *finished = true; }, shown);
    }
    return m_id != 0;
}

void LiveMapWatch::stop() {
    if (m_id != 0) m_queries.removeDownloadCompletedReactor(m_id, viewport(m_number));
    m_id = 0;
}

void LiveMapWatch::forget() {
    m_id = 0;
    *m_finished = false;
}

}  // namespace draxel_testing
