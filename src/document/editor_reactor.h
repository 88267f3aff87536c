#pragma once
// The editor reactor: follows the commands running in each document and answers the
// object enabler's map-image requests.

#include "draxel/editor.h"
#include "draxel/geo_map.h"

class KvGeoEditorReactor : public IKvGeoLocationEventReactor, public KvEditorReactor3 {
public:
    static KvGeoEditorReactor& instance();
    static KvRxObject* rxInit();
    static KvRxClass* desc();
    KvRxClass* isA() const override;

    bool canUpdateMapImage(bool printMessages) override;
    bool onMapImageUpdate(KvDbGeoMap* map, int lodOffset, KvGeoMapType type, int* optimise) override;
    bool isLivePreviewStarted() override;
};
