/*
 * Hands out the process-wide editor reactor and its host class, refuses map-image updates, and
 * passes the live-preview question on to the host.
 */
#include "document/editor_reactor.h"

#include "app/runtime_classes.h"

KvGeoEditorReactor& KvGeoEditorReactor::instance() {
    static KvGeoEditorReactor reactor;
    return reactor;
}

KvRxObject* KvGeoEditorReactor::rxInit() { return new KvGeoEditorReactor(); }
KvRxClass* KvGeoEditorReactor::desc() { return geoClass(L"KvGeoEditorReactor"); }
KvRxClass* KvGeoEditorReactor::isA() const { return desc(); }

// Map-image updates come with map-image capture; until then nothing may be updated.
bool KvGeoEditorReactor::canUpdateMapImage(bool) { return false; }
// Refuses with the map and the optimise value untouched, whatever the arguments are.
bool KvGeoEditorReactor::onMapImageUpdate(KvDbGeoMap*, int, KvGeoMapType, int*) { return false; }
bool KvGeoEditorReactor::isLivePreviewStarted() { return kvedIsLivePreviewStarted(); }
