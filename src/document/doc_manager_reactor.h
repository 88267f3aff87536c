#pragma once
// The document-manager reactor: per-document state follows the host's documents.

#include "draxel/documents.h"

class KvGeoDocManagerReactor : public KvApDocManagerReactor {
public:
    static KvGeoDocManagerReactor& instance();
    static KvRxObject* rxInit();
    static KvRxClass* desc();
    KvRxClass* isA() const override;
};
