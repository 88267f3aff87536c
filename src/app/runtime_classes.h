#pragma once
// The module's run-time classes: registered with the host at init, deleted at unload.

#include "draxel/rx.h"

struct KvGeoClassInfo {
    const wchar_t* name;
    const wchar_t* parent;
    int dwgVersion;
    int maintVersion;
    int proxyFlags;
    KvRxPseudoConstructor ctor;
    const wchar_t* dxfName;
    const wchar_t* appName;
};

// Creates the class under its name and parent. Registering a class again is harmless while
// the host still holds it; a name that the host holds for another class stops the process
// with "Class mismatch".
void registerGeoClass(const KvGeoClassInfo& info);
// Deletes the class of that name, when this module registered it.
void unregisterGeoClass(const wchar_t* name);
// The registered class of that name, or null.
KvRxClass* geoClass(const wchar_t* name);
