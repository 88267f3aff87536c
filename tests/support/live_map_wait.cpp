#include "support/live_map_wait.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "draxel/gi_draw.h"
#include "draxel/gi_transient.h"
#include "draxel/rx.h"
#include "draxel/viewport.h"
#include "draxel_testing/graphics.h"
#include "draxel_testing/host_testing.h"
#include "livemap/live_map_queries.h"

namespace test_support {

namespace {

struct Queries {
    decltype(&KvGeoLocation::isLiveMapDownloadInProgress) isLiveMapDownloadInProgress = nullptr;
    decltype(&KvGeoLocation::registerDownloadCompletedReactor) registerDownloadCompletedReactor = nullptr;
    decltype(&KvGeoLocation::removeDownloadCompletedReactor) removeDownloadCompletedReactor = nullptr;

    bool find() {
        return lookUp(isLiveMapDownloadInProgress, "KvGeoLocation::isLiveMapDownloadInProgress(KvViewport const*)") &&
               lookUp(registerDownloadCompletedReactor,
                      "KvGeoLocation::registerDownloadCompletedReactor(std::function<void ()> const&, KvViewport const*)") &&
               lookUp(removeDownloadCompletedReactor, "KvGeoLocation::removeDownloadCompletedReactor(int, KvViewport const*)");
    }
    template <class Fn>
    static bool lookUp(Fn& fn, const char* signature) {
        fn = reinterpret_cast<Fn>(kvrxDynamicLinker()->getSymbolAddress(L"Mappix", signature));
        return fn != nullptr;
    }
};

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

// How the live map's tiles show in a viewport, under the drawing.
constexpr int kTileSubMode = -2;

// Every tile the viewport's live map shows has its image (a tile whose image has not come yet
// draws nothing).
bool everyTileArrived(int number) {
    KvViewport* viewport = draxel_testing::viewport(number);
    if (!viewport) return false;
    ImageProbe probe(viewport);
    for (const draxel_testing::TransientRecord& r : draxel_testing::transients(number))
        if (r.mode == kKvGiMain && r.subMode == kTileSubMode && !probe.drawsImage(r.drawable)) return false;
    return true;
}

struct Waited {
    int number = 0;
    int32_t id = 0;
    std::shared_ptr<bool> finished = std::make_shared<bool>(false);
};

}  // namespace

bool waitForLiveMaps(const std::vector<int>& viewportNumbers, int limitMs) {
    Queries queries;
    if (!queries.find()) return false;
    std::vector<Waited> maps;
    for (int number : viewportNumbers) maps.push_back({number});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    bool done = false;
    for (;;) {
        done = true;
        for (Waited& map : maps) {
            const KvViewport* viewport = draxel_testing::viewport(map.number);
            if (viewport && map.id == 0) {
                map.id = queries.registerDownloadCompletedReactor([finished = map.finished] { *finished = true; },
                                                                  viewport);
            }
            done = done && map.id != 0 && *map.finished && !queries.isLiveMapDownloadInProgress(viewport) &&
                   everyTileArrived(map.number);
        }
        if (done || std::chrono::steady_clock::now() >= deadline) break;
        draxel_testing::waitForPostedTasks(20);
        draxel_testing::pump();
    }
    for (const Waited& map : maps)
        if (map.id != 0) queries.removeDownloadCompletedReactor(map.id, draxel_testing::viewport(map.number));
    return done;
}

}  // namespace test_support
