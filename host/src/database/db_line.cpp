// The host's line entity.

#include "draxel/db_line.h"

#include "draxel/layout.h"
#include "runtime_state.h"

// Its DXF name is the kind a selection filter asks for.
KvRxClass* KvDbLine::desc() {
    static KvRxClass cls(L"KvDbLine", KvDbEntity::desc(), 0, 0, 0, nullptr, L"LINE", L"");
    return &cls;
}
KvRxClass* KvDbLine::isA() const { return desc(); }

Drxl::ErrorStatus KvDbLine::setStartPoint(const KvGePoint3d& p) {
    assertWriteEnabled();
    m_start = p;
    return Drxl::eOk;
}

Drxl::ErrorStatus KvDbLine::setEndPoint(const KvGePoint3d& p) {
    assertWriteEnabled();
    m_end = p;
    return Drxl::eOk;
}

Drxl::ErrorStatus KvDbLine::setColor(const KvCmEntityColor& color) {
    assertWriteEnabled();
    m_color = color;
    return Drxl::eOk;
}

bool KvDbLine::worldDraw(KvGiWorldDraw* wd) {
    if (!wd) return true;
    wd->subEntityTraits().setTrueColor(m_color);
    KvGePoint3d pts[2] = {m_start, m_end};
    wd->geometry().polyline(2, pts);
    return true;
}
