/*
 * Moves the current-location indicators as positions arrive and viewports change. Service
 * callbacks, viewport events and enableForDocument all end in placeIndicator, which acts only for
 * documents in m_showing. The last good fix is kept in m_lastFix, so an indicator can still be
 * placed when a fresh read fails. The constructor registers with the host and the location
 * service, and the destructor takes these registrations back.
 */
#include "document/location_document_reactor.h"

#include <memory>

#include "document/doc_info.h"
#include "statusbar/tray_item.h"
#include "sensing/current_location_indicator.h"

namespace {

std::unique_ptr<KvGeoLocationDocumentReactor>& holder() {
    static std::unique_ptr<KvGeoLocationDocumentReactor> reactor;
    return reactor;
}

KvApDocument* currentDocument() { return kvDocManagerPtr()->curDocument(); }

// The visible viewports of the document's drawing (the host lists those of the working one).
KvArray<KvViewport*> visibleViewportsOf(const KvApDocument* document) {
    KvArray<KvViewport*> all, mine;
    getVisViewport(all);
    for (KvViewport* vp : all)
        if (vp && document && vp->database() == document->database()) mine.push_back(vp);
    return mine;
}

}  // namespace

KvGeoLocationDocumentReactor* KvGeoLocationDocumentReactor::instance() {
    std::unique_ptr<KvGeoLocationDocumentReactor>& r = holder();
    if (!r) r.reset(new KvGeoLocationDocumentReactor);
    return r.get();
}

// Looks without creating, so it answers null before the first instance() call and after the
// reactor was destroyed.
KvGeoLocationDocumentReactor* KvGeoLocationDocumentReactor::existing() { return holder().get(); }

void destroyLocationDocumentReactor() { holder().reset(); }

KvGeoLocationDocumentReactor::KvGeoLocationDocumentReactor() {
    kvDocManagerPtr()->addReactor(this);
    kvedKvViewportAddReactor(this);
    // The callback captures this, so it must be removed before the object goes; the destructor
    // does so with the id kept here.
    if (KvGeoLocationService* service = KvGeoLocationService::instance())
        m_callbackId = service->addCallback(
            [this](KvGeoLocationCallbackType kind, const KvGeoLocationFix& fix) { onLocationEvent(kind, fix); });
}

KvGeoLocationDocumentReactor::~KvGeoLocationDocumentReactor() {
    // The service may be gone already; none is made for this.
    if (KvGeoLocationService* service = KvGeoLocationService::existing()) service->removeCallback(m_callbackId);
    kvDocManagerPtr()->removeReactor(this);
    kvedKvViewportRemoveReactor(this);
    m_showing.clear();
}

bool KvGeoLocationDocumentReactor::isShowing(KvApDocument* document) const { return m_showing.count(document) != 0; }

bool KvGeoLocationDocumentReactor::fixNow(KvGeoLocationFix& fix) {
    KvGeoLocationService* service = KvGeoLocationService::instance();
    KvGeoLocationFix read;
    // A failed read leaves m_lastFix alone, so the older position is handed out instead.
    if (service && service->provider() && service->provider()->getLocation(read)) m_lastFix = read;
    if (!m_lastFix) return false;
    fix = *m_lastFix;
    return true;
}

// Keeps one indicator per viewport: an existing one is found by its kind and moved, and a new one
// is made only when there is none.
void KvGeoLocationDocumentReactor::placeIndicator(KvApDocument* document, KvViewport* viewport,
                                                  const KvGeoLocationFix& fix) {
    if (!viewport || !isShowing(document)) return;
    KvVpUiElementList& list = viewport->uiElements();
    KvGeoCurrentLocationIndicator* indicator =
        KvGeoCurrentLocationIndicator::cast(list.findFirstOfKind(KvGeoCurrentLocationIndicator::kKind));
    if (!indicator) {
        indicator = new KvGeoCurrentLocationIndicator;
        if (!list.add(indicator)) {
            // The list did not take the indicator, so it still belongs to this method.
            delete indicator;
            return;
        }
    }
    // The location is set before the indicator is made visible, so a new one does not show without
    // a position.
    indicator->setLocation(document, fix);
    list.elementChanged(indicator);
    indicator->setVisible(true);
    list.redraw(indicator, true, true);
}

void KvGeoLocationDocumentReactor::enableForDocument(KvApDocument* document) {
    if (!document || isShowing(document)) return;
    // The document is entered before any indicator is placed, because placeIndicator turns away
    // documents not in the set. It also stays entered when no fix can be had, which lets the first
    // reported position create the indicators.
    m_showing.insert(document);
    KvGeoLocationFix fix;
    if (!fixNow(fix)) return;
    for (KvViewport* vp : visibleViewportsOf(document)) placeIndicator(document, vp, fix);
}

void KvGeoLocationDocumentReactor::disableForDocument(KvApDocument* document) {
    for (KvViewport* vp : visibleViewportsOf(document)) vp->uiElements().removeAllOfKind(KvGeoCurrentLocationIndicator::kKind);
    m_showing.erase(document);
}

// The set holds bare pointers. An entry left behind could match a later document created at the
// same address, which would then count as showing.
void KvGeoLocationDocumentReactor::documentToBeDestroyed(KvApDocument* document) {
    if (isShowing(document)) disableForDocument(document);
}

void KvGeoLocationDocumentReactor::viewportChanged(KvViewport* viewport, int) { onViewportChanged(viewport); }
void KvGeoLocationDocumentReactor::viewportCreated(KvViewport* viewport) { onViewportChanged(viewport); }

void KvGeoLocationDocumentReactor::onViewportChanged(KvViewport* viewport) {
    // This may be null. Null is never put into m_showing, so the isShowing test below ends the
    // method before document->database() is reached.
    KvApDocument* document = currentDocument();
    // A drawing that does not show the position has no indicator to move: the sensor is not
    // asked.
    if (!viewport || !isShowing(document) || viewport->database() != document->database()) return;
    KvGeoLocationFix fix;
    if (fixNow(fix)) placeIndicator(document, viewport, fix);
}

void KvGeoLocationDocumentReactor::onLocationEvent(KvGeoLocationCallbackType kind, const KvGeoLocationFix& fix) {
    // Remembered before the document is looked at, so a position that arrives with no document
    // open still serves a later enableForDocument or viewport change.
    if (kind == kLocationChanged) m_lastFix = fix;
    KvApDocument* document = currentDocument();
    if (!document) return;
    if (kind == kLocationChanged) {
        if (isShowing(document)) {
            for (KvViewport* vp : visibleViewportsOf(document)) placeIndicator(document, vp, fix);
            kvedUpdateDisplay();
        }
        showGeoNotification(KvGeoBalloon::kNone);
        return;
    }
    if (kind != kLocationUnavailable) return;
    KvGeoDocInfo* info = KvGeoDocInfo::get(document);
    if (!info) return;
    // With the mode at 0 already there is nothing to switch off, but the balloon below is still
    // shown.
    if (info->geoLocateMode.value() != 0) {
        if (isShowing(document)) disableForDocument(document);
        // The document is the current one, so set also writes the 0 into the system variable at
        // once.
        info->geoLocateMode.set(0, document);
    }
    showGeoNotification(KvGeoBalloon::kLocate);
}
