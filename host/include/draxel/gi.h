#pragma once
// The host's drawables: what viewports and transients draw. A drawable sets its traits and
// draws itself once for all viewports (worldDraw) or, when that answers false, once per
// viewport (viewportDraw); the derived class supplies the sub-operations.

#include <cstdint>

#include "draxel/db.h"
#include "draxel/rx.h"

// Drawing contexts (draxel/gi_draw.h) and graphics-system objects of the host.
class KvGiWorldDraw;
class KvGiViewportDraw;
class KvGiDrawableTraits;
class KvGsNode;
class KvGiDrawStream;

namespace KvRx {
enum Ordering : int { kLessThan = -1, kEqual = 0, kGreaterThan = 1, kNotOrderable = 2 };
}

class DRAXEL_API KvGiDrawable : public KvRxObject {
public:
    static KvRxClass* desc();
    ~KvGiDrawable() override;

    // Run-time object operations; the host's defaults: no copy, equal only to itself.
    KvRxClass* isA() const override;
    virtual KvRxObject* clone() const;
    virtual Drxl::ErrorStatus copyFrom(const KvRxObject* other);
    virtual bool isEqualTo(const KvRxObject* other) const;
    virtual KvRx::Ordering comparedTo(const KvRxObject* other) const;

protected:
    virtual KvRxObject* subQueryX(const KvRxClass* protocolClass) const;

public:
    // Drawing; the defaults hand over to the sub-operations.
    virtual uint32_t setAttributes(KvGiDrawableTraits* traits);
    virtual bool worldDraw(KvGiWorldDraw* wd);
    virtual void viewportDraw(KvGiViewportDraw* vd);
    virtual uint32_t viewportDrawLogicalFlags(KvGiViewportDraw* vd);
    virtual bool isPersistent() const = 0;
    virtual KvDbObjectId id() const = 0;
    virtual int reserved1() const;
    virtual void setGsNode(KvGsNode* node);
    virtual KvGsNode* gsNode() const;
    virtual int reserved2(uint32_t first, uint32_t second, bool third);
    virtual bool reserved3(void* arg) const;
    virtual void setDrawStream(KvGiDrawStream* stream);
    virtual KvGiDrawStream* drawStream() const;

protected:
    virtual uint32_t subSetAttributes(KvGiDrawableTraits* traits) = 0;
    virtual bool subWorldDraw(KvGiWorldDraw* wd) = 0;
    virtual void subViewportDraw(KvGiViewportDraw* vd) = 0;
    virtual uint32_t reserved4(KvGiViewportDraw* vd);

private:
    KvGsNode* m_gsNode = nullptr;
    KvGiDrawStream* m_drawStream = nullptr;
};
