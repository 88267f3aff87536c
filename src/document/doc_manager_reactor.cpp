/*
 * Hands out the process-wide reactor and finds its host class by name through geoClass; rxInit
 * makes a separate object on each call.
 */
#include "document/doc_manager_reactor.h"

#include "app/runtime_classes.h"

KvGeoDocManagerReactor& KvGeoDocManagerReactor::instance() {
    static KvGeoDocManagerReactor reactor;
    return reactor;
}

KvRxObject* KvGeoDocManagerReactor::rxInit() { return new KvGeoDocManagerReactor(); }
KvRxClass* KvGeoDocManagerReactor::desc() { return geoClass(L"KvGeoDocManagerReactor"); }
KvRxClass* KvGeoDocManagerReactor::isA() const { return desc(); }
