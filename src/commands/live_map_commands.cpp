#include "commands/live_map_commands.h"

#include "document/doc_info.h"
#include "livemap/live_map_undo_handler.h"
#include "document/location_document_reactor.h"
#include "document/show_location_undo_handler.h"
#include "draxel/documents.h"
#include "draxel/editor.h"
#include "draxel/wait_cursor.h"
#include "livemap/map_manager_reactor.h"
#include "platform/letter_case.h"
#include "sensing/location_service.h"
#include "util/module/module_strings.h"
#include "util/host/viewport_helpers.h"

namespace {

constexpr unsigned kMapTypeKeywords = 2501;
constexpr unsigned kMapTypePrompt = 2497;
constexpr unsigned kAerialName = 2502;
constexpr unsigned kRoadName = 2503;
constexpr unsigned kHybridName = 2504;
constexpr unsigned kOffName = 2505;

constexpr unsigned kPositionKeywords = 2498;
constexpr unsigned kPositionPromptOn = 2499;   // offers ON
constexpr unsigned kPositionPromptOff = 2506;  // offers OFF
constexpr unsigned kNoLocation = 2500;
constexpr unsigned kCannotStart = 2507;

// What a keyword prompt hands over is a little more than its keyword could need.
constexpr size_t kKeywordChars = 256;

// The string table's "%s" stands for the name.
KvString withName(KvString text, const KvString& name) {
    const size_t at = text.find(L"%s");
    if (at != KvString::npos) text.replace(at, 2, name);
    return text;
}

KvString mapTypeName(int type) {
    switch (type) {
        case kOff: return loadResourceString(kOffName);
        case kAerial: return loadResourceString(kAerialName);
        case kRoad: return loadResourceString(kRoadName);
        case kHybrid: return loadResourceString(kHybridName);
        default: return {};
    }
}

// Asks the keyword prompt; the answer is cut to what the prompt hands over.
int askKeyword(unsigned keywords, const KvString& prompt, KvString& answer) {
    if (kvedInitGet(0, loadResourceString(keywords).c_str()) != RTNORM) return RTERROR;
    const int status = kvedGetKword(prompt.c_str(), answer);
    if (answer.size() >= kKeywordChars) answer.resize(kKeywordChars - 1);
    return status;
}

}  // namespace

void selectLiveMapType() {
    KvViewport* viewport = currentViewport();
    if (!viewport) return;
    const KvString prompt = withName(loadResourceString(kMapTypePrompt), mapTypeName(getGeoMapMode(viewportIdOf(viewport))));
    KvString answer;
    // Enter and cancel keep the map as it is.
    if (askKeyword(kMapTypeKeywords, prompt, answer) != RTNORM) return;
    KvGeoMapType type = kOff;
    if (platform::sameTextNoCase(answer, L"Aerial")) type = kAerial;
    if (platform::sameTextNoCase(answer, L"Hybrid")) type = kHybrid;
    if (platform::sameTextNoCase(answer, L"Road")) type = kRoad;
    setViewportLiveMapType(type, viewport);
}

void setViewportLiveMapType(KvGeoMapType type, KvViewport* viewport) {
    KvEdWaitCursor wait;
    if (!viewport) return;
    const KvDbObjectId id = viewportIdOf(viewport);
    KvGeoLiveMapUndoRecord record;
    record.state = KvGeoLiveMapUndoRecord::kMapModeChanged;
    record.ids.push_back(id);
    recordLiveMapUndo(record);
    setGeoMapMode(static_cast<int16_t>(type), id);
    if (KvGeoMapManagerReactor* reactor = KvGeoMapManagerReactor::get()) reactor->setLiveMapType(type, viewport);
}

void toggleShowLocation() {
    KvApDocument* document = kvDocManagerPtr()->curDocument();
    KvGeoDocInfo* info = KvGeoDocInfo::get(document);
    if (!document || !info) return;
    KvGeoLocationService* service = KvGeoLocationService::instance();
    if (!service || !service->provider()->isSupported()) {
        printResourceString(kNoLocation);
        return;
    }
    const bool showing = info->geoLocateMode.value() != 0;
    KvString answer;
    const int status = askKeyword(kPositionKeywords, loadResourceString(showing ? kPositionPromptOff : kPositionPromptOn), answer);
    bool wanted = !showing;
    if (status == RTNORM && platform::sameTextNoCase(answer, L"ON")) {
        wanted = true;
    } else if (status == RTNORM && platform::sameTextNoCase(answer, L"OFF")) {
        wanted = false;
    } else if (status != RTNONE) {
        return;
    }
    if (wanted == showing) return;

    KvGeoLocationDocumentReactor* reactor = KvGeoLocationDocumentReactor::instance();
    if (wanted) {
        if (!service->started()) service->setStarted(service->provider()->start());
        if (!service->started()) {
            printResourceString(kCannotStart);
            return;
        }
        recordShowLocationUndo(document, 1);
        reactor->enableForDocument(document);
        info->geoLocateMode.set(1, document);
        return;
    }
    recordShowLocationUndo(document, 0);
    if (reactor->isShowing(document)) reactor->disableForDocument(document);
    info->geoLocateMode.set(0, document);
}
