/*
 * Supplies the base behaviour of drawables. The public attribute and draw calls forward to the
 * matching sub hooks, while the object operations answer with neutral defaults: no clone, no
 * ordering, and equality by address. Destruction is reported so that holders of the pointer can be
 * dealt with.
 */
#include "draxel/gi.h"

KvRxClass* KvGiDrawable::desc() {
    static KvRxClass cls(L"KvGiDrawable", KvRxObject::desc(), 0, 0, 0, nullptr, L"", L"");
    return &cls;
}
void draxelDrawableDestroyed(const KvGiDrawable* drawable);

// The derived parts are already gone here, so a virtual call through the reported pointer reaches
// this class's versions and not the derived ones.
KvGiDrawable::~KvGiDrawable() { draxelDrawableDestroyed(this); }
KvRxClass* KvGiDrawable::isA() const { return desc(); }
KvRxObject* KvGiDrawable::clone() const { return nullptr; }
Drxl::ErrorStatus KvGiDrawable::copyFrom(const KvRxObject*) { return Drxl::eNotApplicable; }
bool KvGiDrawable::isEqualTo(const KvRxObject* other) const { return other == this; }
KvRx::Ordering KvGiDrawable::comparedTo(const KvRxObject*) const { return KvRx::kNotOrderable; }
KvRxObject* KvGiDrawable::subQueryX(const KvRxClass*) const { return nullptr; }

uint32_t KvGiDrawable::setAttributes(KvGiDrawableTraits* traits) { return subSetAttributes(traits); }
bool KvGiDrawable::worldDraw(KvGiWorldDraw* wd) { return subWorldDraw(wd); }
void KvGiDrawable::viewportDraw(KvGiViewportDraw* vd) { subViewportDraw(vd); }
uint32_t KvGiDrawable::viewportDrawLogicalFlags(KvGiViewportDraw*) { return 0; }
int KvGiDrawable::reserved1() const { return 0; }
// Only the pointer is stored; neither this call nor the destructor's body deletes a node.
void KvGiDrawable::setGsNode(KvGsNode* node) { m_gsNode = node; }
KvGsNode* KvGiDrawable::gsNode() const { return m_gsNode; }
int KvGiDrawable::reserved2(uint32_t, uint32_t, bool) { return 0; }
bool KvGiDrawable::reserved3(void*) const { return false; }
void KvGiDrawable::setDrawStream(KvGiDrawStream* stream) { m_drawStream = stream; }
KvGiDrawStream* KvGiDrawable::drawStream() const { return m_drawStream; }
uint32_t KvGiDrawable::reserved4(KvGiViewportDraw*) { return 0; }
