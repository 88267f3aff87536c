/*
 * Holds the state behind the viewport interface, namely visibility, two properties and a kind, and
 * gives fixed answers to the remaining calls. A derived class overrides what it needs and sets the
 * protected fields.
 */
#include "util/runtime/gs_transient.h"

GsTransient::GsTransient() = default;
GsTransient::~GsTransient() = default;

int GsTransient::reserved1() const { return 0; }
int GsTransient::reserved2(uint32_t, uint32_t, bool) { return 0; }
bool GsTransient::reserved3(void*) const { return false; }
uint32_t GsTransient::reserved4(KvGiViewportDraw*) { return 0; }

bool GsTransient::isVisible() const { return m_visible; }
// Returns the new state, not the one before; toggleVisible does the same, so a hidden element
// answers true when toggled.
bool GsTransient::setVisible(bool visible) { return m_visible = visible; }
bool GsTransient::toggleVisible() { return m_visible = !m_visible; }
bool GsTransient::prepareForViewport(KvViewport*) { return true; }
void GsTransient::reserved5() {}
int32_t GsTransient::property1() const { return m_property1; }
int32_t GsTransient::setProperty1(int32_t value) { return m_property1 = value; }
int32_t GsTransient::property2() const { return m_property2; }
int32_t GsTransient::setProperty2(int32_t value) { return m_property2 = value; }
int32_t GsTransient::kind() const { return m_kind; }
bool GsTransient::reserved6() const { return false; }
