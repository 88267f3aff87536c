#pragma once
// A viewport user-interface element: a transient drawable that the host's viewport user
// interface holds per viewport, shows or hides and prepares before each viewport draw.

#include <cstdint>

#include "draxel/gi.h"

class KvViewport;

class DRAXEL_API IKvVpUiElement : public KvGiDrawable {
public:
    virtual bool isVisible() const = 0;
    // Answers the new visibility.
    virtual bool setVisible(bool visible) = 0;
    virtual bool toggleVisible() = 0;
    // Called before the element is drawn in the viewport; false leaves it out.
    virtual bool prepareForViewport(KvViewport* viewport) = 0;
    virtual void reserved5() = 0;
    // Two integer properties the viewport user interface reads.
    virtual int32_t property1() const = 0;
    virtual int32_t setProperty1(int32_t value) = 0;
    virtual int32_t property2() const = 0;
    virtual int32_t setProperty2(int32_t value) = 0;
    // The element's kind, by which owners find their elements in a viewport's list.
    virtual int32_t kind() const = 0;
    virtual bool reserved6() const = 0;
};
