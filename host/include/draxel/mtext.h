#pragma once
// Multi-line text: an entity with a location, a plane, a height, contents and a text style.

#include "draxel/db.h"

class DRAXEL_API KvDbMText : public KvDbEntity {
public:
    static KvRxClass* desc();
    KvRxClass* isA() const override;

    KvDbMText() = default;
    // The text's own values of another text (not its identity, open state or database).
    void copyFrom(const KvDbMText& other);

    KvGePoint3d location() const { return m_location; }
    Drxl::ErrorStatus setLocation(const KvGePoint3d& location);
    KvGeVector3d normal() const { return m_normal; }
    Drxl::ErrorStatus setNormal(const KvGeVector3d& normal);
    // The direction of the text's lines, in its plane.
    KvGeVector3d direction() const { return m_direction; }
    Drxl::ErrorStatus setDirection(const KvGeVector3d& direction);
    double textHeight() const { return m_height; }
    Drxl::ErrorStatus setTextHeight(double height);
    const KvString& contents() const { return m_contents; }
    Drxl::ErrorStatus setContents(const KvString& contents);
    KvDbObjectId textStyle() const { return m_style; }
    Drxl::ErrorStatus setTextStyle(KvDbObjectId style);

    // Drawn attached at its top left: the first line's capitals hang from the location, each
    // line (the contents broken at "\P" or a line break) 5/3 of the height below the last,
    // in the colour the traits hold.
    bool worldDraw(KvGiWorldDraw* wd) override;

private:
    KvGePoint3d m_location;
    KvGeVector3d m_normal{0, 0, 1};
    KvGeVector3d m_direction{1, 0, 0};
    double m_height = 1;
    KvString m_contents;
    KvDbObjectId m_style;
};
