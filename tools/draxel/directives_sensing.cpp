// The location sensor from a script: a new fix, a status change, the user's permission and
// whether a sensor is installed at all. Events reach the module at the next ".pump", on the
// main thread, as the sensor's events do in the running host.

#include "directives_sensing.h"

#include <sstream>

#include "draxel/editor.h"
#include "platform/location_sensor.h"
#include "script.h"

namespace draxel_cli {

// Registers four directives that check their words completely before calling the platform, so a
// refused line leaves the sensor's state as it was.
void addSensingDirectives(Session& session) {
    session.addDirective(
        L"location-fix",
        L".location-fix LAT LON [ALT [RADIUS]]  the sensor reports a position (degrees, metres; at the next .pump)",
        [](const std::wstring& args) {
            std::wistringstream in(args);
            double lat = 0, lon = 0, alt = 0, radius = 0;
            // Both numbers are required and the limits themselves are accepted. If either is
            // missing or not a number, the failed read ends the test before the ranges are looked
            // at.
            if (!(in >> lat >> lon) || lat < -90 || lat > 90 || lon < -180 || lon > 180) {
                kvutPrintf(L"\nExpected a latitude (-90 to 90) and a longitude (-180 to 180) in degrees.\n");
                return false;
            }
            in >> std::ws;
            // The whitespace was skipped first, so end of input means the field was left out and
            // the altitude stays 0. For "48.1 11.5 520" the altitude becomes 520, the next skip
            // reaches the end and the radius stays 0.
            if (!in.eof() && !(in >> alt)) {
                kvutPrintf(L"\nThe altitude must be a number of metres.\n");
                return false;
            }
            in >> std::ws;
            // Reached with the altitude already taken, so a radius can't be given without one.
            if (!in.eof() && (!(in >> radius) || radius < 0)) {
                kvutPrintf(L"\nThe error radius must be a number of metres, 0 or more.\n");
                return false;
            }
            platform::sendLocationReport(platform::LocationReport::latLongFix(lat, lon, alt, radius));
            return true;
        });
    session.addDirective(
        L"location-status",
        L".location-status N  the sensor reports a status: 0 no sensor, 1 error, 2 access denied, 3 initializing, "
        L"4 running (at the next .pump)",
        [](const std::wstring& args) {
            std::wistringstream in(args);
            int status = -1;
            // Requiring the end of the input after the number refuses trailing text: "3.5" reads
            // as 3, leaves ".5" behind and fails. The start value of -1 lies outside the accepted
            // range.
            if (!(in >> status) || status < 0 || status > 4 || !(in >> std::ws).eof()) {
                kvutPrintf(L"\nExpected a status from 0 to 4.\n");
                return false;
            }
            platform::sendLocationStatus(platform::LocationReportType::kLatLong, status);
            return true;
        });
    session.addDirective(L"location-permission", L".location-permission granted|refused  the user's answer to location access",
                         [](const std::wstring& args) {
                             bool granted = true;
                             // eitherWord prints the message for a wrong word itself and sets
                             // granted whenever it answers true, so the initial value doesn't
                             // reach the platform.
                             if (!eitherWord(args, L"granted", L"refused", granted)) return false;
                             platform::setLocationPermissionGranted(granted);
                             return true;
                         });
    session.addDirective(L"location-sensor", L".location-sensor installed|missing  whether the computer has a location sensor",
                         [](const std::wstring& args) {
                             bool installed = true;
                             if (!eitherWord(args, L"installed", L"missing", installed)) return false;
                             platform::setLocationSensorInstalled(installed);
                             return true;
                         });
}

}  // namespace draxel_cli
