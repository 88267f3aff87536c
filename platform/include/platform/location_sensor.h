#pragma once
// The computer's location sensor as the operating system offers it: a location object that
// asks for permission, hands out the current report on request and, once an event sink is
// registered for a report type, sends it location-changed and status-changed events on the
// main thread. On Linux the sensor is a stand-in: what it answers is set through the
// control functions below (by tests and by the command-line host).
//
// Events reach the main thread through the poster the location object was created with,
// so this layer needs nothing of the host; the poster runs the event later, never inline.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

enum class LocationReportType : int { kLatLong = 1, kCivicAddress = 2 };

// The status values of the status-changed event.
enum LocationReportStatus : int {
    kLocationReportNotSupported = 0,  // no sensor
    kLocationReportError = 1,
    kLocationReportAccessDenied = 2,
    kLocationReportInitializing = 3,
    kLocationReportRunning = 4,
};

// The latitude/longitude view of a report; a field the sensor did not deliver fails to read.
struct LatLongReport {
    std::optional<double> latitude;     // degrees, north positive
    std::optional<double> longitude;    // degrees, east positive
    std::optional<double> altitude;     // metres
    std::optional<double> errorRadius;  // metres

    bool getLatitude(double& value) const { return read(latitude, value); }
    bool getLongitude(double& value) const { return read(longitude, value); }
    bool getAltitude(double& value) const { return read(altitude, value); }
    bool getErrorRadius(double& value) const { return read(errorRadius, value); }

private:
    static bool read(const std::optional<double>& field, double& value) {
        if (!field) return false;
        value = *field;
        return true;
    }
};

struct LocationReport {
    LocationReportType type = LocationReportType::kLatLong;
    // Empty when the report does not offer the latitude/longitude view.
    std::optional<LatLongReport> latLong;

    // A latitude/longitude report with every field delivered.
    static LocationReport latLongFix(double latitude, double longitude, double altitude, double errorRadius);
};

// Receives the events of the report types it is registered for.
class LocationEventSink {
public:
    virtual ~LocationEventSink() = default;
    // 0 when the report was taken, 1 when it could not be read.
    virtual long onLocationChanged(LocationReportType type, const LocationReport& report) = 0;
    virtual long onStatusChanged(LocationReportType type, int status) = 0;
};

// Hands a function to the main thread, to run there later.
using MainThreadPoster = std::function<void(std::function<void()>)>;

class Location {
public:
    // Null when the location object cannot be created (no sensor installed).
    static std::unique_ptr<Location> create(MainThreadPoster post);
    // Ends every registration of this object; events already posted for it are dropped.
    ~Location();
    Location(const Location&) = delete;
    Location& operator=(const Location&) = delete;

    // Asks the user to allow reports of the type; false when refused.
    bool requestPermissions(LocationReportType type, int count, bool modal);
    // The current report of the type; false when the sensor has none yet or access is refused.
    bool getReport(LocationReportType type, LocationReport& report) const;
    // Registers the sink for the events of the type; false when the sensor refuses.
    bool registerForReport(std::shared_ptr<LocationEventSink> sink, LocationReportType type, unsigned intervalMs);
    // False when nothing was registered for the type.
    bool unregisterForReport(LocationReportType type);

private:
    explicit Location(MainThreadPoster post);
    MainThreadPoster m_post;
    unsigned m_serial;
};

// ---- the stand-in's controls ----

// Back to the defaults: installed, permission granted, registrations accepted, no report.
// Registrations of living location objects are kept.
void resetLocationSensor();
void setLocationSensorInstalled(bool installed);
void setLocationPermissionGranted(bool granted);
void setLocationRegistrationAccepted(bool accepted);
// The report getReport answers; nullopt: the sensor cannot deliver one yet.
void setLocationCurrentReport(std::optional<LocationReport> report);
// Makes the report current and sends a location-changed event of its type to every sink
// registered for that type, through its location object's poster. Any thread.
void sendLocationReport(const LocationReport& report);
// Sends a status-changed event to every sink registered for the type. Any thread.
void sendLocationStatus(LocationReportType type, int status);
// Number of live registrations, and of permission requests since the last reset.
int locationRegistrationCount();
int locationPermissionRequests();

}  // namespace platform
