#pragma once
// The host's plain line entity, so that a drawing has something of its own to show.

#include "draxel/db.h"
#include "draxel/gi_draw.h"

class DRAXEL_API KvDbLine : public KvDbEntity {
public:
    static KvRxClass* desc();
    KvRxClass* isA() const override;

    KvDbLine() = default;
    KvDbLine(const KvGePoint3d& start, const KvGePoint3d& end) : m_start(start), m_end(end) {}
    KvGePoint3d startPoint() const { return m_start; }
    KvGePoint3d endPoint() const { return m_end; }
    KvCmEntityColor color() const { return m_color; }
    Drxl::ErrorStatus setStartPoint(const KvGePoint3d& p);
    Drxl::ErrorStatus setEndPoint(const KvGePoint3d& p);
    Drxl::ErrorStatus setColor(const KvCmEntityColor& color);

    bool worldDraw(KvGiWorldDraw* wd) override;

private:
    KvGePoint3d m_start, m_end;
    KvCmEntityColor m_color;
};
