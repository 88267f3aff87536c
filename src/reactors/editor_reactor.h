#pragma once
// The editor reactor: follows the commands and modeless operations running in each document
// and the changes of "SDI" and "GEOLOCATEMODE", and answers the object enabler's map-image
// requests: whether an image may be updated, and its recapture. Main thread only.

#include "draxel/editor.h"
#include "draxel/geo_map.h"
#include "util/runtime/runtime_classes.h"

class KvGeoEditorReactor : public IKvGeoLocationEventReactor, public KvEditorReactor3 {
public:
    static KvGeoEditorReactor& instance();
    KVGEO_RUNTIME_CLASS_CREATABLE(KvGeoEditorReactor, KvEditorReactor3)

    // IKvGeoLocationEventReactor
    // Geographic data with a coordinate system live maps can use, and the access gate agreeing;
    // the refusal's message is printed when asked.
    bool canUpdateMapImage(bool printMessages) override;
    // Recaptures the object's image at its own level moved by lodOffset, or, when *optimise is
    // set on entry or the region is too large for that level, at the level that suits the
    // current viewport; *optimise tells on return whether that optimal level was taken (and is
    // then the object's). False, with a message and the object as it was, when it fails.
    bool onMapImageUpdate(KvDbGeoMap* map, int lodOffset, KvGeoMapType type, int* optimise) override;
    bool isLivePreviewStarted() override;

    // KvEditorReactor
    void commandWillStart(const wchar_t* cmdName) override;
    void commandEnded(const wchar_t* cmdName) override;
    void commandCancelled(const wchar_t* cmdName) override;
    void commandFailed(const wchar_t* cmdName) override;
    void modelessOperationWillStart(const wchar_t* contextStr) override;
    void modelessOperationEnded(const wchar_t* contextStr) override;
    void sysVarChanged(const wchar_t* varName, bool success) override;

private:
    // The current document's stack: a start pushes its name, any end pops the innermost.
    static void pushCommand(const wchar_t* name);
    static void popCommand();
};
