/*
 * Swaps the world UCS in and back out; when the current matrix is already the identity, no switch
 * is made and no restore is owed for it.
 */
#include "util/host/ucs_guard.h"

#include "draxel/ucs.h"

WorldUcsGuard::~WorldUcsGuard() { restorePreviousUcs(*this); }

void WorldUcsGuard::switchToWorld() {
    KvGeMatrix3d current;
    if (kvedGetCurrentUCS(current) != Drxl::eOk || current.isIdentity()) return;
    if (kvedSetCurrentUCS(KvGeMatrix3d()) == Drxl::eOk) set();
}

void restorePreviousUcs(WorldUcsGuard& guard) {
    if (guard.isSet() && kvedRestorePreviousUCS() == Drxl::eOk) guard.clear();
}
