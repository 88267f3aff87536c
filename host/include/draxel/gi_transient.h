#pragma once
// The transient manager: drawables that are not part of the drawing, shown in chosen viewports
// until erased. The manager does not own them; a drawable must be erased before it is destroyed.
//
// Order on screen: main-mode (kKvGiMain) transients with a negative sub-mode are drawn under the
// drawing's entities, the other main-mode ones over them; then the viewport's user-interface
// elements; then the other modes in increasing order. Within a mode, sub-modes are drawn in
// increasing order, and transients of one sub-mode in the order they were added.

#include "draxel/gi.h"
#include "draxel/kv_core.h"

enum KvGiTransientDrawingMode : int {
    kKvGiMain = 0,
    kKvGiSprite = 1,
    kKvGiDirectShortTerm = 2,
    kKvGiHighlight = 3,
    kKvGiDirectTopmost = 4,
    kKvGiContrast = 5,
    kKvGiDrawingModeCount = 6,
};

class DRAXEL_API KvGiTransientManager {
public:
    virtual ~KvGiTransientManager();
    // Adds the drawable to the shown viewports of those numbers (of the working drawing). False
    // for a null drawable, a mode out of range, or when no viewport took it (unknown numbers, or
    // already there).
    virtual bool addTransient(KvGiDrawable* drawable, KvGiTransientDrawingMode mode, int subDrawingMode,
                              const KvArray<int>& viewportNumbers) = 0;
    // Removes the drawable from every viewport of those numbers (of any drawing, shown or not);
    // an empty list means every viewport. Erasing one that is not there is harmless (false).
    virtual bool eraseTransient(KvGiDrawable* drawable, const KvArray<int>& viewportNumbers) = 0;
    // Removes every transient of that mode and sub-mode from those viewports.
    virtual bool eraseTransients(KvGiTransientDrawingMode mode, int subDrawingMode,
                                 const KvArray<int>& viewportNumbers) = 0;
    // The drawable changed: the viewports holding it draw it again.
    virtual void updateTransient(KvGiDrawable* drawable, const KvArray<int>& viewportNumbers) = 0;
};

// The host's transient manager; null when the host offers none.
DRAXEL_API KvGiTransientManager* kvgiGetTransientManager();
