#pragma once
// The graphics system: views, devices and graphics kernels.
//
// Each shown viewport may have a current 3-D graphics view: a camera (position, target, up
// vector, field width and height at the target, parallel or perspective projection) that
// follows the viewport's view, a list of tags (interned strings; a view of the 3-D drawing
// kernel carries "3D Drawing") and an interactive flag, set while the user is changing the view
// (orbiting, panning) and asked by idle-time work that should wait for the view to settle. The
// object stays the same while the viewport's graphics stay the same; when they are replaced
// (another graphics kernel, the viewport made again) it is another object.
//
// Temporary views: a clone of a viewport's view, or a view of an off-screen device of an
// acquired kernel; their parameters go back to a viewport with kvgsSetViewParameters.

#include <cstdint>

#include "draxel/db.h"
#include "draxel/ge.h"
#include "draxel/kv_core.h"

class KvGsDevice;
class KvGsGraphicsKernel;

// A string interned once per process: equal texts give the same object, compared by identity.
class DRAXEL_API KvUniqueString {
public:
    static const KvUniqueString* Intern(const wchar_t* text);
    const KvString& string() const { return m_text; }

private:
    explicit KvUniqueString(const KvString& text) : m_text(text) {}
    friend struct UniqueStringTable;
    KvString m_text;
};

// What a view is made for.
struct KvGsClientViewInfo {
    int viewportNumber = 0;
    KvDbObjectId viewportObjectId;
};

class DRAXEL_API KvGsView {
public:
    enum Projection : int { kParallel = 0, kPerspective = 1 };

    KvGsView();
    virtual ~KvGsView();
    KvGsView(const KvGsView&) = delete;
    KvGsView& operator=(const KvGsView&) = delete;

    // The camera. A perspective view's lens follows from the distance and the field height
    // (a 35 mm lens whose 24 mm frame spans the field height).
    void setView(const KvGePoint3d& position, const KvGePoint3d& target, const KvGeVector3d& upVector,
                 double fieldWidth, double fieldHeight, Projection projection = kParallel);
    KvGePoint3d position() const { return m_position; }
    KvGePoint3d target() const { return m_target; }
    KvGeVector3d upVector() const { return m_up; }
    double fieldWidth() const { return m_fieldWidth; }
    double fieldHeight() const { return m_fieldHeight; }
    bool isPerspective() const { return m_projection == kPerspective; }
    double lensLength() const;
    // World to eye coordinates: x to the right, y up, z towards the viewer, origin at the target.
    KvGeMatrix3d viewingMatrix() const;
    // Moves camera and target together by a vector given in eye coordinates.
    void dolly(const KvGeVector3d& eyeVector);
    // Fits the box: parallel views centre it and set the field to its extent on the view
    // plane; the direction is kept.
    void zoomExtents(const KvGePoint3d& minPoint, const KvGePoint3d& maxPoint);
    // True when the point lies inside the field (and, for a perspective view, in front of it).
    bool pointInView(const KvGePoint3d& point) const;
    // Marks the view as brought up to date (counted, for tests).
    void update();
    int updateCount() const { return m_updates; }

    // The view's place on its device, in device pixels.
    void setViewport(const KvGePoint2d& lowerLeft, const KvGePoint2d& upperRight);
    void getViewport(KvGePoint2d& lowerLeft, KvGePoint2d& upperRight) const;

    bool isInteractive() const { return m_interactive; }
    void setInteractive(bool on) { m_interactive = on; }

    const KvArray<const KvUniqueString*>& tags() const { return m_tags; }
    void addTag(const KvUniqueString* tag);
    void removeTag(const KvUniqueString* tag);
    bool hasTag(const KvUniqueString* tag) const;

    // A new view with this one's parameters (and tags) when asked; geometry is not kept by this
    // host, so cloning it changes nothing. The caller deletes the clone.
    KvGsView* clone(bool cloneViewParameters = true, bool cloneGeometry = false) const;

    const KvGsClientViewInfo& clientViewInfo() const { return m_info; }
    void setClientViewInfo(const KvGsClientViewInfo& info) { m_info = info; }
    KvGsDevice* device() const { return m_device; }

private:
    friend class KvGsDevice;
    KvGePoint3d m_position{0, 0, 1};
    KvGePoint3d m_target;
    KvGeVector3d m_up{0, 1, 0};
    double m_fieldWidth = 1, m_fieldHeight = 1;
    Projection m_projection = kParallel;
    KvGePoint2d m_lowerLeft, m_upperRight{1, 1};
    bool m_interactive = false;
    KvArray<const KvUniqueString*> m_tags;
    KvGsClientViewInfo m_info;
    KvGsDevice* m_device = nullptr;
    int m_updates = 0;
};

// An off-screen device that holds views.
class DRAXEL_API KvGsDevice {
public:
    ~KvGsDevice();
    KvGsDevice(const KvGsDevice&) = delete;
    KvGsDevice& operator=(const KvGsDevice&) = delete;
    void onSize(int width, int height);
    int width() const { return m_width; }
    int height() const { return m_height; }
    bool add(KvGsView* view);
    bool erase(KvGsView* view);
    size_t numViews() const { return m_views.size(); }
    void update();

private:
    friend class KvGsGraphicsKernel;
    KvGsDevice() = default;
    int m_width = 0, m_height = 0;
    KvArray<KvGsView*> m_views;
};

class DRAXEL_API KvGsKernelDescriptor {
public:
    static const KvGsKernelDescriptor k2DDrawing;
    static const KvGsKernelDescriptor k3DDrawing;
    const KvUniqueString* name() const { return m_name; }
    bool operator==(const KvGsKernelDescriptor& o) const { return m_name == o.m_name; }

private:
    explicit KvGsKernelDescriptor(const wchar_t* name);
    const KvUniqueString* m_name;
};

// A graphics kernel makes devices and views. Views of the 3-D drawing kernel carry the tag
// "3D Drawing".
class DRAXEL_API KvGsGraphicsKernel {
public:
    const KvGsKernelDescriptor& descriptor() const { return m_descriptor; }
    KvGsDevice* createOffScreenDevice();
    KvGsView* createView(const KvGsClientViewInfo* info = nullptr);
    void deleteView(KvGsView* view);

private:
    friend class KvGsManager;
    explicit KvGsGraphicsKernel(const KvGsKernelDescriptor& d) : m_descriptor(d) {}
    KvGsKernelDescriptor m_descriptor;
    int m_refs = 0;
};

class DRAXEL_API KvGsManager {
public:
    // Counted: each acquire needs its release.
    static KvGsGraphicsKernel* acquireGraphicsKernel(const KvGsKernelDescriptor& descriptor);
    static void releaseGraphicsKernel(KvGsGraphicsKernel* kernel);
    // Destroys a device made by a kernel (its views are the caller's to delete first).
    void destroyDevice(KvGsDevice* device);
};

// The host's graphics manager.
DRAXEL_API KvGsManager* kvgsGetGsManager(KvGsView* view = nullptr);
// The current 3-D graphics view of the shown viewport of that number, or null.
DRAXEL_API KvGsView* kvgsGetCurrent3dKvGsView(int viewportNumber);
// Copies the viewport's view into the view (its camera; the field follows the viewport's
// pixel rectangle); false for an unknown number.
DRAXEL_API bool kvgsGetViewParameters(int viewportNumber, KvGsView* view);
// Gives the viewport the view's camera and tells the editor reactors that the view changed.
// The three flags (regenerate, rescale the viewport, synchronise the view table) are taken
// as the host's; this host always shows the result at once.
DRAXEL_API bool kvgsSetViewParameters(int viewportNumber, const KvGsView* view, bool regenerate, bool rescale,
                                      bool syncViewTable);

// The view tools' zoom (service "KvCoreVmTools" of "KvVMTools.kcm", symbol
// "doZoomExtentsOnView"): fits the box into the view, keeping its direction and, for a
// perspective view, its lens.
using KvDoZoomExtentsOnViewFn = void (*)(KvGsView* view, const KvGePoint3d& minPoint, const KvGePoint3d& maxPoint);
