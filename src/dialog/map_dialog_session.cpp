// The map dialog run from the command-line host, until the GEOGRAPHICLOCATION command runs it:
// the current drawing's location (or a place given as if read from a file) goes in, and what
// the dialog answered is printed.

#include <cmath>

#include "dialog/map_dialog.h"
#include "draxel/editor.h"
#include "location/geo_location_command.h"
#include "util/export.h"

namespace {

const wchar_t* hemisphere(int code) {
    switch (code) {
        case KvGeoLocationRecord::kSouth: return L"S";
        case KvGeoLocationRecord::kWest: return L"W";
        case KvGeoLocationRecord::kEast: return L"E";
        default: return L"N";
    }
}

}  // namespace

// place: null for the drawing's own location, else latitude, longitude and elevation of a
// place read "from a file". Answers the dialog's result (1, 2, or -1 when it could not run).
extern "C" MAPPIX_EXPORT int kvGeoRunMapDialog(int onlineMapsUsable, const double* place) {
    KvGeoLocationCommand command;
    if (!command.readFromDrawing(kvdbWorkingDatabase())) {
        kvutPrintf(L"\nThe map dialog needs a drawing.\n");
        return -1;
    }
    KvGeoLocationRecord record = command.record();
    if (place) {
        record.fromFile = true;
        record.setSignedLatitude(place[0]);
        record.setSignedLongitude(place[1]);
        record.elevation = place[2];
    }
    record.onlineMapsUsable = onlineMapsUsable != 0;
    KvGeoLocationMapDlg* dialog = KvGeoLocationMapDlg::instance();
    dialog->locationRecord() = record;
    const int result = dialog->run();
    if (result != 1) {
        kvutPrintf(result == 2 ? L"\nMap dialog: cancelled.\n" : L"\nMap dialog: could not be shown.\n");
        return result;
    }
    const KvGeoLocationRecord& r = dialog->locationRecord();
    const KvGeoMapSettings& s = dialog->mapSettings();
    kvutPrintf(L"\nMap dialog: accepted.\n");
    kvutPrintf(L"  Location: %.6f %s, %.6f %s, elevation %.16q0\n", r.latitude, hemisphere(r.northSouth), r.longitude,
               hemisphere(r.eastWest), r.elevation);
    kvutPrintf(L"  Coordinate system: %s\n", r.coordinateSystemId.empty() ? L"(none)" : r.coordinateSystemId.c_str());
    kvutPrintf(L"  Unit: %d  Time zone: %d  Map type: %s\n", r.unit, s.timezone, s.mapType.c_str());
    kvutPrintf(L"  View: north-west %.6f, %.6f; south-east %.6f, %.6f\n", s.northwestLat, s.northwestLong,
               s.southeastLat, s.southeastLong);
    return result;
}
