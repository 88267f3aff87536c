#include "directives_livemap.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>

#include "draxel/editor.h"
#include "draxel/geo_map_types.h"
#include "draxel/gi_draw.h"
#include "draxel/gi_transient.h"
#include "draxel/rx.h"
#include "draxel/viewport.h"
#include "draxel_testing/graphics.h"
#include "draxel_testing/host_testing.h"
#include "script.h"

namespace draxel_cli {

namespace {

constexpr int kDefaultSeconds = 60;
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

// The tiles of the viewport's live map whose image has come; a tile still waiting for its
// image (or whose download failed) is shown, but draws nothing.
size_t tilesArrived(int number) {
    KvViewport* viewport = draxel_testing::viewport(number);
    if (!viewport) return 0;
    ImageProbe probe(viewport);
    size_t tiles = 0;
    for (const draxel_testing::TransientRecord& r : draxel_testing::transients(number))
        tiles += r.mode == kKvGiMain && r.subMode == kTileSubMode && probe.drawsImage(r.drawable);
    return tiles;
}

bool wholeNumber(const std::wstring& text, int& value) {
    try {
        size_t used = 0;
        value = std::stoi(text, &used);
        return used == text.size();
    } catch (...) {
        return false;
    }
}

// Mappix's live-map queries, found as another module finds them: through the host's dynamic
// linker under the module's service, by their signatures.
struct LiveMapQueries {
    bool (*isLiveMapDownloadInProgress)(const KvViewport*) = nullptr;
    KvGeoMapType (*getLiveMapType)(const KvViewport*) = nullptr;
    int32_t (*registerDownloadCompletedReactor)(const std::function<void()>&, const KvViewport*) = nullptr;
    void (*removeDownloadCompletedReactor)(int32_t, const KvViewport*) = nullptr;

    bool find() {
        return lookUp(isLiveMapDownloadInProgress, "KvGeoLocation::isLiveMapDownloadInProgress(KvViewport const*)") &&
               lookUp(getLiveMapType, "KvGeoLocation::getLiveMapType(KvViewport const*)") &&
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

// The map has come in when a batch of its downloads has finished (the map calls back once
// the display is refreshed) and nothing is downloading any more. A map that comes on while
// the loop runs is waited for too; one that goes is waited for again when it comes back.
bool liveMapWait(const std::wstring& args) {
    std::wistringstream in(args);
    std::wstring numberText, secondsText, extra;
    in >> numberText >> secondsText >> extra;
    int number = 0, seconds = kDefaultSeconds;
    if (!wholeNumber(numberText, number) || (!secondsText.empty() && !wholeNumber(secondsText, seconds)) ||
        seconds <= 0 || !extra.empty()) {
        kvutPrintf(L"\nUsage: .live-map-wait VIEWPORT [SECONDS]\n");
        return false;
    }
    if (!draxel_testing::viewport(number)) {
        kvutPrintf(L"\nNo viewport %d is shown.\n", number);
        return false;
    }
    LiveMapQueries queries;
    if (!queries.find()) {
        kvutPrintf(L"\nThe live-map queries of Mappix cannot be found: the module is not loaded.\n");
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    auto finished = std::make_shared<bool>(false);
    int32_t id = 0;
    bool mapShown = false, downloading = false;
    for (;;) {
        const KvViewport* viewport = draxel_testing::viewport(number);
        mapShown = viewport && queries.getLiveMapType(viewport) != kOff;
        downloading = mapShown && queries.isLiveMapDownloadInProgress(viewport);
        if (!mapShown) {
            id = 0;
            *finished = false;
        } else if (id == 0) {
            id = queries.registerDownloadCompletedReactor([finished] { *finished = true; }, viewport);
        }
        if (id != 0 && *finished && !downloading) {
            queries.removeDownloadCompletedReactor(id, viewport);
            kvutPrintf(L"\nThe live map of viewport %d has come in: %d tiles.\n", number,
                       static_cast<int>(tilesArrived(number)));
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) break;
        draxel_testing::waitForPostedTasks(20);
        draxel_testing::pump();
    }
    if (id != 0) queries.removeDownloadCompletedReactor(id, draxel_testing::viewport(number));
    const wchar_t* why = !mapShown     ? L"It shows no live map."
                         : downloading ? L"Its tiles are still downloading."
                                       : L"Its map was not updated.";
    kvutPrintf(L"\nThe live map of viewport %d did not come in within %d %s. %s\n", number, seconds,
               seconds == 1 ? L"second" : L"seconds", why);
    return false;
}

}  // namespace

void addLiveMapDirectives(Session& session) {
    session.addDirective(L"live-map-wait",
                         L".live-map-wait VIEWPORT [SECONDS]  run the host's run loop until the live map of the "
                         L"viewport has come in: a batch of its downloads has finished and none is left (at most "
                         L"SECONDS, 60 unless given)",
                         liveMapWait);
}

}  // namespace draxel_cli
