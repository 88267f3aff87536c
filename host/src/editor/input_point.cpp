// Input-point monitors, each document's manager of them, and the cursor: its moves run the
// current document's monitors and show the tooltip they leave in their result.

#include "draxel/input_point.h"

#include <algorithm>
#include <vector>

#include "documents_internal.h"
#include "draxel/viewport.h"
#include "cursor_internal.h"
#include "renderer.h"

void draxelResetToolTipService();

namespace {

struct CursorState {
    std::vector<draxel_host::ToolTipRecord> shown;
    KvString current;
    std::function<void(const draxel_host::ToolTipRecord&)> hook;
};

CursorState& cursorState() {
    static CursorState s;
    return s;
}

bool holds(const KvEdInputPointManager& manager, const KvEdInputPointMonitor* monitor) {
    const auto& all = manager.monitors();
    return std::find(all.begin(), all.end(), monitor) != all.end();
}

}  // namespace

Drxl::ErrorStatus KvEdInputPointMonitor::monitorInputPoint(const KvEdInputPoint& input,
                                                           KvEdInputPointMonitorResult& output) {
    bool append = false;
    KvString text;
    const Drxl::ErrorStatus es = monitorInputPoint(append, text, input.document(), input.pointComputed(),
                                                   input.rawPoint(), input.computedPoint());
    if (!text.empty()) {
        const KvString& before = output.additionalTooltipString();
        output.setAdditionalTooltipString(append && !before.empty() ? before + L"\n" + text : text);
    }
    return es;
}

Drxl::ErrorStatus KvEdInputPointMonitor::monitorInputPoint(bool&, KvString&, KvApDocument*, bool, const KvGePoint3d&,
                                                           const KvGePoint3d&) {
    return Drxl::eOk;
}

bool KvEdInputPointMonitor::excludeFromOsnapCalculation(const KvArray<KvDbObjectId>&, int) { return false; }

KvEdInputPointManager* KvApDocument::inputPointManager() const {
    auto& manager = impl().inputPoints;
    if (!manager) manager = {new KvEdInputPointManager, [](KvEdInputPointManager* m) { delete m; }};
    return manager.get();
}

Drxl::ErrorStatus KvEdInputPointManager::addPointMonitor(KvEdInputPointMonitor* monitor) {
    if (!monitor) return Drxl::eInvalidInput;
    if (holds(*this, monitor)) return Drxl::eDuplicateKey;
    m_monitors.push_back(monitor);
    return Drxl::eOk;
}

Drxl::ErrorStatus KvEdInputPointManager::removePointMonitor(KvEdInputPointMonitor* monitor) {
    auto it = std::find(m_monitors.begin(), m_monitors.end(), monitor);
    if (it == m_monitors.end()) return Drxl::eKeyNotFound;
    m_monitors.erase(it);
    return Drxl::eOk;
}

// stopHost.
void draxelResetCursor() {
    cursorState() = CursorState();
    draxelResetToolTipService();
}

namespace draxel_host {

bool moveCursor(int viewportNumber, double x, double y, CursorResult* result) {
    KvViewport* vp = kvedViewportOfNumber(viewportNumber);
    if (!vp || !(x >= 0 && x <= vp->pixelWidth() && y >= 0 && y <= vp->pixelHeight())) return false;
    // What the monitors compare the cursor with (hit boxes of transients) is what the screen
    // shows, so the viewport is drawn as the screen would be.
    Picture screen;
    renderViewportPicture(vp, screen);

    KvHostGlobals* globals = kvAppServicesGlobals();
    KvGePoint3d world;
    const KvGePoint2d windowPixel(vp->firstCorner().x + x, vp->windowClientHeight() - vp->firstCorner().y + y);
    const bool computed = globals && globals->currentViewport() == vp &&
                          kvedCoordFromPixelToWorld(viewportNumber, windowPixel, world);

    KvApDocument* doc = kvCurDoc();
    KvEdInputPoint input(doc, computed, world);
    KvEdInputPointMonitorResult output;
    if (doc) {
        KvEdInputPointManager& manager = *doc->inputPointManager();
        // A monitor may remove others (or itself) while the cursor's move is handed round.
        const std::vector<KvEdInputPointMonitor*> monitors = manager.monitors();
        for (KvEdInputPointMonitor* m : monitors)
            if (holds(manager, m)) m->monitorInputPoint(input, output);
    }

    CursorState& s = cursorState();
    s.current = output.additionalTooltipString();
    if (!s.current.empty()) {
        ToolTipRecord record{viewportNumber, x, y, s.current};
        s.shown.push_back(record);
        if (s.hook) s.hook(record);
    }
    if (result) {
        result->pointComputed = computed;
        result->point = world;
        result->toolTip = s.current;
    }
    return true;
}

std::vector<ToolTipRecord> toolTipsShown() { return cursorState().shown; }
KvString currentToolTip() { return cursorState().current; }
void setToolTipShownHook(std::function<void(const ToolTipRecord&)> hook) { cursorState().hook = std::move(hook); }

}  // namespace draxel_host
