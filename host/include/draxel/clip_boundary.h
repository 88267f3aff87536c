#pragma once
// The clip boundary a drawable pushes before it draws what must stay inside an outline: a
// plane (normal and point) with a 2-D outline in clip space, the transform into clip space,
// the inverse of the block transform in effect, and optional front and back clipping planes.

#include "draxel/ge.h"
#include "draxel/kv_core.h"

struct KvGiClipBoundary {
    KvGeVector3d normal;                  // of the clipping plane
    KvGePoint3d point;                    // on the clipping plane
    KvArray<KvGePoint2d> outline;         // in clip space
    KvGeMatrix3d toClipSpace;             // world to clip space
    KvGeMatrix3d inverseBlockTransform;   // undoes the block transform in effect
    bool clipFront = false;
    bool clipBack = false;
    double frontDistance = 0;
    double backDistance = 0;
    bool drawBoundary = false;
};
