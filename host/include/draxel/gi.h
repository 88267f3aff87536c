#pragma once
// The host's drawables: what viewports and transients draw.

#include "draxel/rx.h"

class DRAXEL_API KvGiDrawable : public KvRxObject {
public:
    static KvRxClass* desc();
    KvRxClass* isA() const override;
};
