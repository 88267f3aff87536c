/*
 * Tracks the run-time classes this module created, by name, beside the host's own dictionary.
 * Comparing the two tells a class of ours from a foreign one of the same name.
 */
#include "util/runtime/runtime_classes.h"

#include <map>
#include <string>

namespace {
std::map<std::wstring, KvRxClass*>& registered() {
    static std::map<std::wstring, KvRxClass*> classes;
    return classes;
}
}  // namespace

void registerGeoClass(const KvGeoClassInfo& info) {
    // A reference into the map: a new name starts as null, and the assignment below fills the
    // entry itself.
    KvRxClass*& mine = registered()[info.name];
    KvRxObject* held = kvrxClassDictionary()->at(info.name);
    if (held && held == mine) return;
    if (held) kvrx_abort(L"Class mismatch");
    mine = newKvRxClass(info.name, info.parent, info.dwgVersion, info.maintVersion, info.proxyFlags, info.ctor,
                        info.dxfName, info.appName);
}

void unregisterGeoClass(const wchar_t* name) {
    auto it = registered().find(name);
    if (it == registered().end() || !it->second) return;
    // Only a class the host still holds as ours is deleted.
    if (kvrxClassDictionary()->at(name) == it->second) deleteKvRxClass(it->second);
    registered().erase(it);
}

KvRxClass* geoClass(const wchar_t* name) {
    auto it = registered().find(name);
    return it == registered().end() ? nullptr : it->second;
}
