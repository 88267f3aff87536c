// GEOGRAPHICLOCATION: the location chosen on the map dialog (from the drawing's own location,
// or from a KML or KMZ file), the design point it belongs to and the north direction, written
// into the drawing with its time zone and sun.

#include "dialog/kml_reader.h"
#include "dialog/map_dialog.h"
#include "draxel/editor.h"
#include "livemap/access_gate.h"
#include "commands/geo_location_command.h"
#include "commands/live_map_commands.h"
#include "platform/letter_case.h"
#include "util/host/cs_helpers.h"
#include "util/host/location_prompts.h"
#include "util/module/module_strings.h"
#include "util/host/time_zones.h"
#include "util/host/viewport_helpers.h"

namespace {

constexpr unsigned kSourceKeywords = 2480;
constexpr unsigned kSourcePrompt = 2481;
// The source text's buffer, its terminator included.
constexpr size_t kSourceChars = 133;

KvGeoMapType mapTypeFromName(const KvString& name) {
    if (platform::sameTextNoCase(name, L"Hybrid")) return kHybrid;
    if (platform::sameTextNoCase(name, L"Road")) return kRoad;
    return kOff;
}

}  // namespace

KvGeoMapType dialogMapType(const KvString& name) {
    if (platform::sameTextNoCase(name, L"Aerial")) return kAerial;
    const KvGeoMapType type = mapTypeFromName(name);
    return type == kOff && platform::sameTextNoCase(name, L"birdseye") ? kAerial : type;
}

int KvGeoLocationCommand::setGeoLocation(KvWindowHandle parent, bool askSource) {
    KvDbDatabase* db = kvdbWorkingDatabase();
    if (!db) return 0;
    KvString source = L"Map";
    if (askSource) {
        kvedInitGet(0, loadResourceString(kSourceKeywords).c_str());
        KvString answer;
        const int status = kvedGetKword(loadResourceString(kSourcePrompt).c_str(), answer);
        // A prompt that failed chose nothing: it ends the command as a cancel does, rather than
        // opening the dialog nobody asked for.
        if (status == RTCAN || status == RTERROR) return 0;
        if (status == RTNORM) source = answer.substr(0, kSourceChars - 1);
    }
    readFromDrawing(db);
    if (source == L"File") {
        // The reader tells the user itself when the file cannot be read.
        KvGeoKmlReader reader(false);
        if (reader.importWithDialog(parent) != 1) return 0;
        const KvString system = m_record.coordinateSystemId;
        m_record = reader.record();
        m_record.coordinateSystemId = system;
    }
    bool signedOut = false;
    m_record.onlineMapsUsable = canUseOnlineMaps(true, &signedOut, false);
    return runMapDialog(parent);
}

int KvGeoLocationCommand::runMapDialog(KvWindowHandle) {
    mappix::ModuleResourceScope resources;
    const bool hadUsableSystem = m_record.coordinateType != 0 && isCurrentCoordinateSystemSupported();

    KvGeoLocationMapDlg* dialog = KvGeoLocationMapDlg::instance();
    dialog->locationRecord() = m_record;
    if (dialog->run() != 1) return 0;
    KvGeoLocationRecord location = dialog->locationRecord();
    const KvGeoMapSettings settings = dialog->mapSettings();
    location.coordinateType = 1;

    if (!promptLocationPoint(location.designPoint)) return 0;
    if (promptNorthDirection(location.northAngle, location.upDirection, location.designPoint) != RTNORM) return 0;

    // Nothing of the location goes into the drawing unless its geographic data could be
    // written: a drawing whose time zone, latitude and sun moved while its geographic data
    // stayed would disagree with itself.
    if (!writeGeoData(location)) {
        kvutPrintf(L"%s", loadResourceString(kLocationNotWritten).c_str());
        return 0;
    }
    setDrawingTimeZone(settings.timezone);
    setDrawingLocation(&location);
    updateSun();

    // A first location the live map can use shows the map type chosen on the dialog.
    if (!hadUsableSystem && isCurrentCoordinateSystemSupported()) {
        const KvGeoMapType type = dialogMapType(settings.mapType);
        KvViewport* viewport = type != kOff ? currentViewport() : nullptr;
        if (viewport) {
            zoomExtentsWithGeoMarker(viewport);
            switchLiveMap(type, viewport);
        }
    }
    return 1;
}

void KvGeoLocationCommand::switchLiveMap(KvGeoMapType type, KvViewport* viewport) {
    setViewportLiveMapType(type, viewport);
}
