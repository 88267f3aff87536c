#pragma once
// The position marker: an entity that marks a place of the drawing on the earth with a circle
// of a radius and carries a multi-line text label. The renderer draws it through its world
// draw: a red ring of the radius around a red dot at the position and, while the label is
// visible, the label in white.

#include <memory>

#include "draxel/mtext.h"

class DRAXEL_API KvDbGeoPositionMarker : public KvDbEntity {
public:
    static KvRxClass* desc();
    KvRxClass* isA() const override;

    KvDbGeoPositionMarker();
    // labelGap: the second size of the marker, the gap its label keeps from it.
    KvDbGeoPositionMarker(const KvGePoint3d& position, double radius, double labelGap);
    ~KvDbGeoPositionMarker() override;

    KvGePoint3d position() const { return m_position; }
    Drxl::ErrorStatus setPosition(const KvGePoint3d& position);
    double radius() const { return m_radius; }
    Drxl::ErrorStatus setRadius(double radius);
    double labelGap() const { return m_labelGap; }
    Drxl::ErrorStatus setLabelGap(double gap);

    // A copy of the label, not in a database, for the caller to delete; null without one.
    KvDbMText* mtext() const;
    // The marker keeps a copy of the text; null removes the label.
    Drxl::ErrorStatus setMText(const KvDbMText* label);
    bool mtextVisible() const { return m_labelVisible; }
    Drxl::ErrorStatus setMTextVisible(bool visible);

    // Asks the host to draw the marker again as it is now; the marker must be open.
    Drxl::ErrorStatus draw();

    bool worldDraw(KvGiWorldDraw* wd) override;

private:
    KvGePoint3d m_position;
    double m_radius = 1;
    double m_labelGap = 0.5;
    std::unique_ptr<KvDbMText> m_label;
    bool m_labelVisible = true;
};
