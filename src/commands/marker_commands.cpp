#include "commands/marker_commands.h"

#include <cmath>

#include "draxel/editor.h"
#include "draxel/geo_data.h"
#include "draxel/geo_marker.h"
#include "draxel/sysvars.h"
#include "draxel/ucs.h"
#include "draxel/units.h"
#include "commands/ang_suppressor.h"
#include "commands/position_marker_mtext_edit_cmd.h"
#include "platform/letter_case.h"
#include "sensing/location_service.h"
#include "util/text/angles.h"
#include "util/module/module_strings.h"

namespace {

constexpr unsigned kSelectOptionPrompt = 2492;
constexpr unsigned kSelectOptionKeywords = 2493;
constexpr unsigned kNoCurrentLocation = 2489;
constexpr unsigned kInvalidInput = 2511;
constexpr unsigned kPointPrompt = 2512;
constexpr unsigned kLatitudePrompt = 2518;
constexpr unsigned kLongitudePrompt = 2519;
constexpr unsigned kExitKeywords = 2520;
constexpr unsigned kCannotPlaceMarker = 2521;

constexpr int kDecimalDegrees = 0;

// Asks for one angle in decimal degrees until it is one within the limit. False when the user
// gave no value (Enter, cancel, "eXit"): the command ends without a word.
bool askDegrees(const KvString& prompt, const KvString& keywords, double limit, double& degrees) {
    while (true) {
        if (kvedInitGet(KvEdInit::kAnyInput, keywords.c_str()) == RTERROR) return false;
        KvString text;
        if (kvedGetKword(prompt.c_str(), text) != RTNORM) return false;
        if (platform::sameTextNoCase(text, L"eXit")) return false;
        double radians = 0;
        if (kvdbRawAngToF(text.c_str(), kDecimalDegrees, &radians) == RTNORM) {
            const double value = radians * kDegreesPerRadian;
            if (!(std::fabs(value) > limit)) {
                degrees = value;
                return true;
            }
        }
        printResourceString(kInvalidInput);
    }
}

// The drawing's geographic data object, open for read; false without one.
bool openGeoData(KvDbDatabase* db, KvDbObjectPointer<KvDbGeoData>& geoData) {
    KvDbObjectId id;
    if (!db || kvdbGetGeoDataObjId(db, id) != Drxl::eOk) return false;
    return geoData.open(id, KvDb::kForRead) == Drxl::eOk;
}

}  // namespace

double markerSize() {
    KvResBuf value;
    if (kvedGetVar(L"GEOMARKPOSITIONSIZE", &value) == RTNORM) {
        const double size = value.restype == RTREAL ? value.rreal : value.restype == RTLONG ? value.rlong : value.rint;
        if (size > 0.0) return size;
    }
    return 1.0;
}

void selectMarkerPosition() {
    const KvString keywords = loadResourceString(kSelectOptionKeywords);
    const KvString prompt = loadResourceString(kSelectOptionPrompt);
    kvedInitGet(0, keywords.c_str());
    KvString answer;
    const int status = kvedGetKword(prompt.c_str(), answer);
    if (status == RTNONE) {
        markLatLong();
    } else if (status == RTNORM) {
        if (platform::sameTextNoCase(answer, L"Lat-Long")) {
            markLatLong();
        } else if (platform::sameTextNoCase(answer, L"Current")) {
            markCurrentLocation();
        } else if (platform::sameTextNoCase(answer, L"Point")) {
            markPoint();
        }
    }
}

void markLatLong() {
    const KvString latitudePrompt = loadResourceString(kLatitudePrompt);
    const KvString longitudePrompt = loadResourceString(kLongitudePrompt);
    const KvString keywords = loadResourceString(kExitKeywords);
    // Until the command ends, so every way out puts the angle settings back.
    KvGeoAngSuppressor suppressor;

    double latitude = 0, longitude = 0;
    if (!askDegrees(latitudePrompt, keywords, 90.0, latitude)) return;
    if (!askDegrees(longitudePrompt, keywords, 180.0, longitude)) return;

    KvDbObjectPointer<KvDbGeoData> geoData;
    KvGePoint3d point;
    if (!openGeoData(kvdbWorkingDatabase(), geoData) ||
        geoData->transformFromLonLatAlt(KvGePoint3d(longitude, latitude, 0.0), point) != Drxl::eOk) {
        printResourceString(kCannotPlaceMarker);
        return;
    }
    geoData.close();
    createPositionMarker(point);
}

void markPoint() {
    const KvString keywords = loadResourceString(kExitKeywords);
    const KvString prompt = loadResourceString(kPointPrompt);
    kvedInitGet(0, keywords.c_str());
    KvGePoint3d picked;
    const int status = kvedGetPoint(nullptr, prompt.c_str(), picked);
    if (status == RTKWORD) {
        KvString keyword;
        kvedGetInput(keyword);
        return;
    }
    if (status != RTNORM) return;
    KvGePoint3d world;
    if (!kvdbUcs2Wcs(picked, world)) return;
    createPositionMarker(world);
}

void markCurrentLocation() {
    KvGeoLocationService* service = KvGeoLocationService::instance();
    KvGeoLocationFix fix;
    if (!service || !service->provider()->isSupported() || !service->provider()->getLocation(fix)) {
        printResourceString(kNoCurrentLocation);
        return;
    }
    KvDbObjectPointer<KvDbGeoData> geoData;
    if (!openGeoData(kvdbWorkingDatabase(), geoData)) return;
    KvGePoint3d point;
    // A position the drawing's system cannot hold gets no marker, rather than one at the origin.
    if (geoData->transformFromLonLatAlt(KvGePoint3d(fix.longitude, fix.latitude, fix.altitude), point) != Drxl::eOk) {
        printResourceString(kCannotPlaceMarker);
        return;
    }
    geoData.close();
    createPositionMarker(point);
}

void createPositionMarker(const KvGePoint3d& point) {
    KvDbDatabase* db = kvdbWorkingDatabase();
    if (!db) return;
    const double size = markerSize();
    auto* marker = new KvDbGeoPositionMarker(point, size, size / 2);
    marker->setLayer(db->clayer());
    KvDbObjectPointer<KvDbBlockTableRecord> modelSpace(db->modelSpaceId(), KvDb::kForWrite);
    KvDbObjectId id;
    if (!modelSpace || modelSpace->appendKvDbEntity(id, marker) != Drxl::eOk) {
        delete marker;
        return;
    }
    modelSpace.close();
    kvGeoPositionMarkerInteractiveEdit(marker, false);
    marker->close();
}
