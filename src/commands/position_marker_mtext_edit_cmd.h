#pragma once
// Typing a position marker's label in the host's in-place text editor, right where the label
// sits in the current viewport; a label out of view is brought into view for the edit and the
// view is moved back afterwards.

#include "draxel/geo_marker.h"
#include "draxel/gs.h"
#include "draxel/viewport.h"
#include "util/module/export.h"

class KvGeoPositionMarkerMTextEditCmd {
public:
    // The marker stays the caller's and open (for read or write) as it was found.
    KvGeoPositionMarkerMTextEditCmd(KvDbGeoPositionMarker* marker, bool flag) : m_marker(marker), m_flag(flag) {}
    virtual ~KvGeoPositionMarkerMTextEditCmd() = default;
    KvGeoPositionMarkerMTextEditCmd(const KvGeoPositionMarkerMTextEditCmd&) = delete;
    KvGeoPositionMarkerMTextEditCmd& operator=(const KvGeoPositionMarkerMTextEditCmd&) = delete;

    // eOk after the editor ran (accepted or cancelled); eOnLockedLayer for a marker on a
    // locked layer that is not new and open for write; eNullPointer without a label or a
    // temporary view; eNoViewport without a current viewport; otherwise the open or draw
    // status that stopped it.
    Drxl::ErrorStatus execute();
    KvDbGeoPositionMarker* marker() const { return m_marker; }

private:
    Drxl::ErrorStatus redrawMarker(bool locked);
    void applyView(KvViewport* viewport, const KvGsView* view);
    // The marker open for write (upgraded when it is open for read); false without one.
    bool writeOpen();

    KvDbGeoPositionMarker* m_marker;
    bool m_flag;
};

// True for a null entity, one whose layer cannot be opened for read, or one on a locked layer.
bool isOnLockedLayer(const KvDbEntity* entity);
// A new label for the marker (not in a database; the caller deletes it): right of and below
// the marker by one and a half radii along the UCS axes, as high as the radius, in the
// drawing's current text style. Null for a null marker.
KvDbMText* createMarkerText(const KvDbGeoPositionMarker* marker);
// How far (eye coordinates of the view) to move the view so that the point lies at the
// viewport's centre: only across the line of sight for a parallel view, or when the point lies
// straight ahead of a perspective camera.
KvGeVector3d labelPanVector(const KvViewport* viewport, const KvGsView* view, const KvGePoint3d& point);

// Exported for other modules: lets the user edit the label of an open marker. Answers 0.
extern "C" MAPPIX_EXPORT int kvGeoPositionMarkerInteractiveEdit(KvDbGeoPositionMarker* marker, bool flag);
