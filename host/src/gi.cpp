/*
 * Gives drawables their runtime class, built on the first call.
 */
#include "draxel/gi.h"

KvRxClass* KvGiDrawable::desc() {
    static KvRxClass cls(L"KvGiDrawable", KvRxObject::desc(), 0, 0, 0, nullptr, L"", L"");
    return &cls;
}
KvRxClass* KvGiDrawable::isA() const { return desc(); }
