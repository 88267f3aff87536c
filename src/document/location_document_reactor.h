#pragma once
// Keeps the current-location indicator up to date in the viewports of every document that
// shows the computer's position: it is the location service's callback, and a document-manager
// and viewport reactor of the host. GEOLOCATEME and the show-location undo record switch a
// document's display on and off through it. Main thread only.

#include <cstdint>
#include <optional>
#include <set>

#include "draxel/documents.h"
#include "draxel/viewport.h"
#include "sensing/location_service.h"

class KvGeoLocationDocumentReactor : public KvApDocManagerReactor, public KvViewportReactor {
public:
    // The reactor, made on first use; it lives until the module's code goes.
    static KvGeoLocationDocumentReactor* instance();
    // The reactor when it exists; makes none.
    static KvGeoLocationDocumentReactor* existing();

    ~KvGeoLocationDocumentReactor() override;
    KvGeoLocationDocumentReactor(const KvGeoLocationDocumentReactor&) = delete;
    KvGeoLocationDocumentReactor& operator=(const KvGeoLocationDocumentReactor&) = delete;

    bool isShowing(KvApDocument* document) const;
    // Switches the display on: every visible viewport gets an indicator at the position read
    // now, or at the last position known when the sensor has none to give; with neither, the
    // indicators come with the first position the sensor reports.
    void enableForDocument(KvApDocument* document);
    // Switches the display off: the document's visible viewports lose their indicators. The
    // display is not refreshed here.
    void disableForDocument(KvApDocument* document);

    void documentToBeDestroyed(KvApDocument* document) override;
    void viewportChanged(KvViewport* viewport, int changes) override;
    void viewportCreated(KvViewport* viewport) override;

    // The location service's callback.
    void onLocationEvent(KvGeoLocationCallbackType kind, const KvGeoLocationFix& fix);

private:
    KvGeoLocationDocumentReactor();
    void placeIndicator(KvApDocument* document, KvViewport* viewport, const KvGeoLocationFix& fix);
    void onViewportChanged(KvViewport* viewport);
    // The fix to place indicators at now: a fresh read, else the last good one; false when the
    // sensor has never given one, so that no indicator stands at 0 N 0 E.
    bool fixNow(KvGeoLocationFix& fix);

    std::set<KvApDocument*> m_showing;
    int32_t m_callbackId = 0;
    std::optional<KvGeoLocationFix> m_lastFix;
};

// Destroys the reactor when it exists, as the module's code going does.
void destroyLocationDocumentReactor();
