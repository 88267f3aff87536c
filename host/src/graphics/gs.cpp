// The graphics system: interned strings, graphics views with their cameras, off-screen
// devices, graphics kernels and the view tools' zoom ("KvVMTools.kcm").

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "draxel/gs.h"
#include "affine.h"
#include "graphics_state.h"
#include "runtime_state.h"

using namespace draxel_host;

// ---------------------------------------------------------------- interned strings

struct UniqueStringTable {
    std::mutex lock;
    std::map<KvString, std::unique_ptr<KvUniqueString>> strings;
    // Equal texts yield the same pointer, so callers can compare tags and kernel names by address.
    // Null text counts as the empty string. The lock covers both lookup and creation, so two
    // threads cannot create the same string twice.
    const KvUniqueString* intern(const wchar_t* text) {
        std::lock_guard guard(lock);
        KvString key = text ? text : L"";
        auto& slot = strings[key];
        if (!slot) slot.reset(new KvUniqueString(key));
        return slot.get();
    }
};

const KvUniqueString* KvUniqueString::Intern(const wchar_t* text) {
    // Never destroyed: interned strings live as long as the process.
    static UniqueStringTable* table = new UniqueStringTable();
    return table->intern(text);
}

// ---------------------------------------------------------------- counts, for tests

namespace {
struct GsCounts {
    int kernels = 0, devices = 0, views = 0;
};
GsCounts& counts() {
    static GsCounts c;
    return c;
}

// Eye axes of a camera: z towards the viewer, y the up vector made square to it.
void eyeAxes(const KvGsView& v, KvGeVector3d& x, KvGeVector3d& y, KvGeVector3d& z) {
    // When the position and target coincide there is no viewing direction, and the world Z axis
    // stands in.
    z = v.position() - v.target();
    z = z.length() > 0 ? z.normal() : KvGeVector3d::kZAxis;
    // Removes the part of the up vector that lies along z. For z = (0, 0, 1) and up = (0, 1, 1)
    // this leaves (0, 1, 0), and x becomes (1, 0, 0).
    y = v.upVector() - z * v.upVector().dotProduct(z);
    // An up vector along the line of sight leaves almost nothing, so y is taken from the base axes
    // instead.
    if (!(y.length() > 1e-12)) {
        KvGeVector3d bx;
        viewBaseAxes(z, bx, y);
    }
    y = y.normal();
    x = y.crossProduct(z).normal();
}

// The box's extent on the view plane of a camera looking along z.
void boxExtent(const KvGePoint3d& lo, const KvGePoint3d& hi, const KvGePoint3d& centre, const KvGeVector3d& x,
               const KvGeVector3d& y, const KvGeVector3d& z, double& width, double& height, double& depth) {
    width = height = depth = 0;
    for (int i = 0; i < 8; ++i) {
        // The three low bits of i pick the corner: i = 5 takes hi.x, lo.y and hi.z.
        KvGePoint3d c((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
        KvGeVector3d d = c - centre;
        // Width and height are full extents, twice the farthest offset from the centre. Depth
        // stays a half extent, measured from the centre towards the viewer.
        width = std::max(width, 2 * std::fabs(d.dotProduct(x)));
        height = std::max(height, 2 * std::fabs(d.dotProduct(y)));
        depth = std::max(depth, std::fabs(d.dotProduct(z)));
    }
}

KvGePoint3d boxCentre(const KvGePoint3d& a, const KvGePoint3d& b) {
    return KvGePoint3d((a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2);
}

// Field height that shows width x height at the view's aspect; 0 when the box shows nothing.
double fittedHeight(double width, double height, double aspect) {
    if (!(aspect > 0)) aspect = 1;
    // A 20 x 5 box at aspect 2 needs a height of 10, because its width governs.
    return std::max(height, width / aspect);
}

}  // namespace

// ---------------------------------------------------------------- views

KvGsView::KvGsView() { ++counts().views; }
KvGsView::~KvGsView() {
    --counts().views;
    // Without this the device would keep a pointer to a dead view and call it at its next update.
    if (m_device) m_device->erase(this);
}

void KvGsView::setView(const KvGePoint3d& position, const KvGePoint3d& target, const KvGeVector3d& upVector,
                       double fieldWidth, double fieldHeight, Projection projection) {
    m_position = position;
    m_target = target;
    m_up = upVector;
    m_fieldWidth = fieldWidth;
    m_fieldHeight = fieldHeight;
    m_projection = projection;
}

double KvGsView::lensLength() const {
    double distance = (m_position - m_target).length();
    // The ratio of distance to field height fixes the lens: distance 100 with height 48 gives 50,
    // which is also the answer when there is no field height.
    return m_fieldHeight > 0 ? 24.0 * distance / m_fieldHeight : 50;
}

KvGeMatrix3d KvGsView::viewingMatrix() const {
    KvGeVector3d x, y, z;
    eyeAxes(*this, x, y, z);
    KvGeMatrix3d m = draxel_host::matrixOfRows(x, y, z);
    const KvGeVector3d rows[3] = {x, y, z};
    // These offsets put the target at the origin of eye space, with the camera on the positive z
    // axis at its distance from the target.
    for (int i = 0; i < 3; ++i) m.m[i][3] = -rows[i].dotProduct(m_target.asVector());
    return m;
}

void KvGsView::dolly(const KvGeVector3d& eye) {
    KvGeVector3d x, y, z;
    eyeAxes(*this, x, y, z);
    // The offset is given along the eye axes. Moving position and target by the same world vector
    // keeps the direction, distance and field.
    KvGeVector3d w = x * eye.x + y * eye.y + z * eye.z;
    m_position = m_position + w;
    m_target = m_target + w;
}

void KvGsView::zoomExtents(const KvGePoint3d& minPoint, const KvGePoint3d& maxPoint) {
    KvGeVector3d x, y, z;
    eyeAxes(*this, x, y, z);
    KvGePoint3d c = boxCentre(minPoint, maxPoint);
    double w, h, depth;
    boxExtent(minPoint, maxPoint, c, x, y, z, w, h, depth);
    double aspect = m_fieldHeight > 0 ? m_fieldWidth / m_fieldHeight : 1;
    double height = fittedHeight(w, h, aspect);
    double distance = (m_position - m_target).length();
    if (isPerspective()) {
        // Keep the lens; the box's front must fit too.
        double lens = lensLength();
        // The field height is measured at the target, so the distance is worked out for the box's
        // front plane and the half depth added. Height 10, lens 50 and depth 2 give 20.83 + 2 =
        // 22.83, and the next line widens the field to 10.96 at the centre.
        if (height > 0) distance = height * lens / 24.0 + depth;
        height = 24.0 * distance / lens;
    } else if (!(distance > 0)) {
        // A parallel camera needs a distance only to keep its direction; a zero one would put the
        // position on the target.
        distance = height > 0 ? height : 1;
    }
    // A box with no extent in a parallel view leaves the field as it was and only recentres the
    // camera.
    if (height > 0) {
        m_fieldHeight = height;
        m_fieldWidth = height * aspect;
    }
    m_target = c;
    m_position = c + z * distance;
}

bool KvGsView::pointInView(const KvGePoint3d& point) const {
    KvGePoint3d e = viewingMatrix().apply(point);
    double x = e.x, y = e.y;
    if (isPerspective()) {
        double distance = (m_position - m_target).length();
        // Eye space has its origin at the target, so the depth from the eye is the distance less
        // z. Points level with the eye or behind it are rejected before the division.
        double depth = distance - e.z;
        if (!(depth > 0) || !(distance > 0)) return false;
        // Projects the point onto the target plane, where the field is measured: at distance 10, a
        // point with x = 3 and z = 5 has depth 5 and lands at x = 6.
        x = x * distance / depth;
        y = y * distance / depth;
    }
    // A point on the field's edge (as the corners of a box zoomed to) is in view.
    const double slack = 1 + 1e-9;
    return std::fabs(x) <= m_fieldWidth / 2 * slack && std::fabs(y) <= m_fieldHeight / 2 * slack;
}

void KvGsView::update() { ++m_updates; }

void KvGsView::setViewport(const KvGePoint2d& lowerLeft, const KvGePoint2d& upperRight) {
    m_lowerLeft = lowerLeft;
    m_upperRight = upperRight;
}

void KvGsView::getViewport(KvGePoint2d& lowerLeft, KvGePoint2d& upperRight) const {
    lowerLeft = m_lowerLeft;
    upperRight = m_upperRight;
}

void KvGsView::addTag(const KvUniqueString* tag) {
    if (tag && !hasTag(tag)) m_tags.push_back(tag);
}

void KvGsView::removeTag(const KvUniqueString* tag) {
    m_tags.erase(std::remove(m_tags.begin(), m_tags.end(), tag), m_tags.end());
}

bool KvGsView::hasTag(const KvUniqueString* tag) const {
    return std::find(m_tags.begin(), m_tags.end(), tag) != m_tags.end();
}

KvGsView* KvGsView::clone(bool cloneViewParameters, bool) const {
    // The copy starts on no device, whatever this view is attached to, and belongs to the caller.
    // Tags and client information are copied even when the view parameters are not.
    auto* v = new KvGsView();
    if (cloneViewParameters) {
        v->setView(m_position, m_target, m_up, m_fieldWidth, m_fieldHeight, m_projection);
        v->m_lowerLeft = m_lowerLeft;
        v->m_upperRight = m_upperRight;
        v->m_interactive = m_interactive;
    }
    v->m_tags = m_tags;
    v->m_info = m_info;
    return v;
}

// ---------------------------------------------------------------- devices, kernels

KvGsDevice::~KvGsDevice() {
    // The views outlive the device and are only detached, so that their own destructors do not
    // call back into it.
    for (KvGsView* v : m_views) v->m_device = nullptr;
    --counts().devices;
}

void KvGsDevice::onSize(int width, int height) {
    m_width = width;
    m_height = height;
}

bool KvGsDevice::add(KvGsView* view) {
    // A view sits on one device at a time and must be erased from the first before it can join
    // another.
    if (!view || view->m_device) return false;
    view->m_device = this;
    m_views.push_back(view);
    return true;
}

// Unlinks the view without deleting it. A view that is not on this device is reported as false and
// never dereferenced.
bool KvGsDevice::erase(KvGsView* view) {
    auto it = std::find(m_views.begin(), m_views.end(), view);
    if (it == m_views.end()) return false;
    m_views.erase(it);
    view->m_device = nullptr;
    return true;
}

void KvGsDevice::update() {
    for (KvGsView* v : m_views) v->update();
}

// The descriptors below are built during static initialisation, which works because the string
// table is created on its first use.
KvGsKernelDescriptor::KvGsKernelDescriptor(const wchar_t* name) : m_name(KvUniqueString::Intern(name)) {}
const KvGsKernelDescriptor KvGsKernelDescriptor::k2DDrawing(L"2D Drawing");
const KvGsKernelDescriptor KvGsKernelDescriptor::k3DDrawing(L"3D Drawing");

KvGsDevice* KvGsGraphicsKernel::createOffScreenDevice() {
    // Counted here and not in a constructor, while the destructor counts down, so the tally
    // balances only for devices made through this call.
    ++counts().devices;
    return new KvGsDevice();
}

KvGsView* KvGsGraphicsKernel::createView(const KvGsClientViewInfo* info) {
    auto* v = new KvGsView();
    if (info) v->setClientViewInfo(*info);
    if (m_descriptor == KvGsKernelDescriptor::k3DDrawing) v->addTag(KvUniqueString::Intern(L"3D Drawing"));
    return v;
}

void KvGsGraphicsKernel::deleteView(KvGsView* view) { delete view; }

namespace {
std::map<const KvUniqueString*, KvGsGraphicsKernel*>& kernels() {
    static std::map<const KvUniqueString*, KvGsGraphicsKernel*> k;
    return k;
}
}  // namespace

KvGsGraphicsKernel* KvGsManager::acquireGraphicsKernel(const KvGsKernelDescriptor& descriptor) {
    // A reference to the map's slot, so the new kernel stored through it is found by the next
    // caller with the same name.
    KvGsGraphicsKernel*& k = kernels()[descriptor.name()];
    if (!k) {
        k = new KvGsGraphicsKernel(descriptor);
        ++counts().kernels;
    }
    // Every acquire adds a reference that one release must give back.
    ++k->m_refs;
    return k;
}

void KvGsManager::releaseGraphicsKernel(KvGsGraphicsKernel* kernel) {
    if (!kernel) return;
    auto it = kernels().find(kernel->descriptor().name());
    // Only the kernel currently registered under its name is released. The name is read from the
    // kernel itself, so the pointer must still be alive.
    if (it == kernels().end() || it->second != kernel) return;
    if (--kernel->m_refs > 0) return;
    // The name is freed before the kernel is deleted, and a later acquire builds a new one.
    kernels().erase(it);
    delete kernel;
    --counts().kernels;
}

void KvGsManager::destroyDevice(KvGsDevice* device) { delete device; }

KvGsManager* kvgsGetGsManager(KvGsView*) {
    static KvGsManager manager;
    return &manager;
}

KvGsView* kvgsGetCurrent3dKvGsView(int viewportNumber) {
    KvViewport* vp = kvedViewportOfNumber(viewportNumber);
    return vp ? vp->graphicsView() : nullptr;
}

bool kvgsGetViewParameters(int viewportNumber, KvGsView* view) {
    KvViewport* vp = kvedViewportOfNumber(viewportNumber);
    if (!vp || !view) return false;
    // Writes the viewport's view into the caller's object; the viewport's own graphics view is not
    // touched.
    viewToGraphicsView(vp->view(), vp->pixelWidth(), vp->pixelHeight(), *view);
    return true;
}

bool kvgsSetViewParameters(int viewportNumber, const KvGsView* view, bool, bool, bool) {
    KvViewport* vp = kvedViewportOfNumber(viewportNumber);
    if (!vp || !view) return false;
    vp->impl().view = graphicsViewToView(*view, vp->aspectRatio());
    // The camera is brought in line before the notification, so reactors that ask for the graphics
    // view find it matching the new view.
    vp->impl().syncGraphicsView();
    record(L"setViewParameters " + std::to_wstring(viewportNumber));
    fireViewChanged();
    return true;
}

// ---------------------------------------------------------------- the view tools

namespace {

void doZoomExtentsOnView(KvGsView* view, const KvGePoint3d& minPoint, const KvGePoint3d& maxPoint) {
    if (!view) return;
    record(L"doZoomExtentsOnView");
    view->zoomExtents(minPoint, maxPoint);
}

}  // namespace

bool draxelLoadViewTools() {
    kvrxRegisterService(L"KvCoreVmTools");
    // The function is registered as an untyped pointer, so whoever looks it up must cast it back
    // to exactly this signature: a view pointer and two point references.
    kvrxDynamicLinker()->registerSymbol(L"KvCoreVmTools", "doZoomExtentsOnView",
                                        reinterpret_cast<void*>(&doZoomExtentsOnView));
    return true;
}

void draxelUnloadViewTools() {
    // The symbols go before the service object, so the name no longer resolves once the service is
    // gone.
    kvrxDynamicLinker()->removeSymbols(L"KvCoreVmTools");
    if (KvRxObject* s = kvrxServiceDictionary()->remove(L"KvCoreVmTools")) delete s;
}

void draxel_host::graphicsObjectCounts(int& kernelCount, int& deviceCount, int& viewCount) {
    kernelCount = counts().kernels;
    deviceCount = counts().devices;
    viewCount = counts().views;
}
