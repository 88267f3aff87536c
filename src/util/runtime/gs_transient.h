#pragma once
// The base of the module's viewport transients (map tiles, the current-location indicator):
// the viewport user interface's fields and their accessors. Drawing is the derived class's.

#include <cstdint>

#include "draxel/vp_ui_element.h"

class GsTransient : public IKvVpUiElement {
public:
    GsTransient();
    ~GsTransient() override;

    int reserved1() const override;
    int reserved2(uint32_t first, uint32_t second, bool third) override;
    bool reserved3(void* arg) const override;

    bool isVisible() const override;
    bool setVisible(bool visible) override;
    bool toggleVisible() override;
    bool prepareForViewport(KvViewport* viewport) override;
    void reserved5() override;
    int32_t property1() const override;
    int32_t setProperty1(int32_t value) override;
    int32_t property2() const override;
    int32_t setProperty2(int32_t value) override;
    int32_t kind() const override;
    bool reserved6() const override;

protected:
    uint32_t reserved4(KvGiViewportDraw* vd) override;

    // Derived classes set these in their constructors.
    int32_t m_property1 = 0;
    int32_t m_property2 = 5;
    bool m_visible = false;
    int32_t m_kind = -1;
};
