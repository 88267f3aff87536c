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

// In the public part of a module class: its run-time class is registered under the class's
// own name with the host class Parent as parent. Gives the class `desc` (the registered class,
// null before init and after unload) and `isA`, plus the names its class-list entry takes.
#define KVGEO_RUNTIME_CLASS(Class, Parent)                                 \
    static constexpr const wchar_t* kRxClassName = L"" #Class;            \
    static constexpr const wchar_t* kRxParentName = L"" #Parent;          \
    static KvRxClass* desc() { return geoClass(kRxClassName); }          \
    KvRxClass* isA() const override { return desc(); }

// As KVGEO_RUNTIME_CLASS, for a class the host may create: its `rxInit` (the pseudo-
// constructor) makes one from the constructor arguments that follow, if any.
#define KVGEO_RUNTIME_CLASS_CREATABLE(Class, Parent, ...)                  \
    KVGEO_RUNTIME_CLASS(Class, Parent)                                     \
    static KvRxObject* rxInit() { return new Class(__VA_ARGS__); }

// The class-list entry of a module class: its name and parent, and its `rxInit` when it has
// one.
template <class Class>
constexpr KvGeoClassInfo geoClassInfo(int dwgVersion = 0, int maintVersion = 0, int proxyFlags = 0,
                                      const wchar_t* dxfName = nullptr, const wchar_t* appName = nullptr) {
    KvRxPseudoConstructor ctor = nullptr;
    if constexpr (requires { Class::rxInit(); }) ctor = &Class::rxInit;
    return {Class::kRxClassName, Class::kRxParentName, dwgVersion, maintVersion, proxyFlags, ctor, dxfName, appName};
}
