// Multi-line text.

#include "draxel/mtext.h"

#include <cmath>
#include <vector>

#include "draxel/gi_draw.h"
#include "runtime_state.h"

// Holds the placement, height, contents and style of a multi-line text and draws it one line at a
// time. Setters that can refuse a value test it before they touch the object, so a refusal changes
// nothing. worldDraw works out the line axes from the normal and direction, has linesOf split the
// contents, and hands each non-empty line to the drawing geometry as a text of its own.
DRAXEL_DEFINE_CLASS(KvDbMText, KvDbEntity)

void KvDbMText::copyFrom(const KvDbMText& other) {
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
    if (normal.length() == 0) return Drxl::eInvalidInput;
    assertWriteEnabled();
    // Kept at unit length because worldDraw projects onto the normal without dividing by its
    // length.
    m_normal = normal.normal();
    return Drxl::eOk;
}

Drxl::ErrorStatus KvDbMText::setDirection(const KvGeVector3d& direction) {
    if (direction.length() == 0) return Drxl::eInvalidInput;
    assertWriteEnabled();
    m_direction = direction.normal();
    return Drxl::eOk;
}

Drxl::ErrorStatus KvDbMText::setTextHeight(double height) {
    // Written as a negation so that NaN, which fails each comparison, is refused along with zero
    // and negative heights.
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

namespace {

// Lines of the contents: broken at the paragraph code \P and at line breaks.
std::vector<KvString> linesOf(const KvString& contents) {
    std::vector<KvString> lines(1);
    for (size_t i = 0; i < contents.size(); ++i) {
        // The code is matched by case, so \p stays in the text, as does a lone backslash at the
        // end. The contents a\Pb give the two lines a and b.
        if (contents[i] == L'\n' || (contents[i] == L'\\' && i + 1 < contents.size() && contents[i + 1] == L'P')) {
            if (contents[i] == L'\\') ++i;
            lines.emplace_back();
            continue;
        }
        lines.back() += contents[i];
    }
    return lines;
}

constexpr double kLineSpacing = 5.0 / 3.0;  // of the text height, baseline to baseline

}  // namespace

bool KvDbMText::worldDraw(KvGiWorldDraw* wd) {
    if (!wd) return true;
    // The line direction made square to the normal; y runs up the text.
    KvGeVector3d x = m_direction - m_normal * m_direction.dotProduct(m_normal);
    // A direction parallel to the normal leaves no line to write along, so nothing is drawn.
    if (!(x.length() > 0)) return true;
    x = x.normal();
    // With normal (0, 0, 1) and x (1, 0, 0) the cross product is (0, 1, 0), so down is (0, -1, 0).
    const KvGeVector3d down = -m_normal.crossProduct(x).normal();
    const std::vector<KvString> lines = linesOf(m_contents);
    for (size_t i = 0; i < lines.size(); ++i) {
        // Nothing to draw, but i still counts the line, so a blank line keeps its space.
        if (lines[i].empty()) continue;
        // The location is at the top of the text: with height 3 the baselines lie 3, 8 and 13
        // below it.
        const KvGePoint3d baseline = m_location + down * (m_height * (1 + kLineSpacing * double(i)));
        wd->geometry().text(baseline, m_normal, x, m_height, lines[i]);
    }
    return true;
}
