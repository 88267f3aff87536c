/*
 * Ties the monitor to the runtime class found under its name.
 */
#include "util/transients_ip_monitor.h"

#include "app/runtime_classes.h"

KvRxClass* KvGeoTransientsIPMonitor::desc() { return geoClass(L"KvGeoTransientsIPMonitor"); }
KvRxClass* KvGeoTransientsIPMonitor::isA() const { return desc(); }
