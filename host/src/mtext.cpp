// Multi-line text.

#include "draxel/mtext.h"

#include <cmath>

#include "host_state.h"

DRAXEL_DEFINE_CLASS(KvDbMText, KvDbEntity)

void KvDbMText::copyFrom(const KvDbMText& other) {
    // The layer is copied through its setter, after the text's own fields.
    assertWriteEnabled();
    m_location = other.m_location;
    m_normal = other.m_normal;
    m_direction = other.m_direction;
    m_height = other.m_height;
    m_contents = other.m_contents;
    m_style = other.m_style;
    setLayer(other.layerId());
}

Drxl::ErrorStatus KvDbMText::setLocation(const KvGePoint3d& location) {
    assertWriteEnabled();
    m_location = location;
    return Drxl::eOk;
}

Drxl::ErrorStatus KvDbMText::setNormal(const KvGeVector3d& normal) {
    // Rejected before assertWriteEnabled, so a refused call leaves the entity untouched. A zero
    // vector has no direction to normalise.
    if (normal.length() == 0) return Drxl::eInvalidInput;
    assertWriteEnabled();
    m_normal = normal.normal();
    return Drxl::eOk;
}

Drxl::ErrorStatus KvDbMText::setDirection(const KvGeVector3d& direction) {
    // The direction need not be square to the normal here; worldDraw takes out the part along the
    // normal.
    if (direction.length() == 0) return Drxl::eInvalidInput;
    assertWriteEnabled();
    m_direction = direction.normal();
    return Drxl::eOk;
}

Drxl::ErrorStatus KvDbMText::setTextHeight(double height) {
    // The negated comparison also refuses NaN; infinity needs the second test.
    if (!(height > 0) || !std::isfinite(height)) return Drxl::eInvalidInput;
    assertWriteEnabled();
    m_height = height;
    return Drxl::eOk;
}

Drxl::ErrorStatus KvDbMText::setContents(const KvString& contents) {
    assertWriteEnabled();
    m_contents = contents;
    return Drxl::eOk;
}

Drxl::ErrorStatus KvDbMText::setTextStyle(KvDbObjectId style) {
    assertWriteEnabled();
    m_style = style;
    return Drxl::eOk;
}
