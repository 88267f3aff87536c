/*
 * Two routes lead from the sensor to a fix: getLocation pulls one report on request, while start
 * registers an event sink to which the sensor pushes reports. Both go through readLocationReport,
 * which decides whether a report counts as a position. The sink turns good reports and the loss of
 * the sensor into calls of the callback it was given at construction. A registration lasts until
 * stop or the destructor ends it.
 */
#include "sensing/location_provider.h"

#include <new>

#include "draxel/editor.h"
#include "draxel/run_loop.h"

using platform::LocationReport;
using platform::LocationReportType;

namespace {

constexpr LocationReportType kLatLong = LocationReportType::kLatLong;

// The sensor's events run on the host's main thread, posted through its run loop.
void postToMainThread(std::function<void()> fn) {
    kvedExecuteOnMainThread(morvane::draxel::base::threading::RunLoopTask::fromFunction(std::move(fn)), false);
}

}  // namespace

// Works on locals and writes the fix only after both coordinates were read, so on false the
// caller's fix is unchanged. With latitude 48 read and longitude refused, nothing is stored.
bool readLocationReport(KvGeoLocationFix& fix, LocationReportType type, const LocationReport& report) {
    if (type != kLatLong || report.type != kLatLong || !report.latLong) return false;
    const platform::LatLongReport& latLong = *report.latLong;
    double latitude = 0, longitude = 0;
    if (!latLong.getLatitude(latitude) || !latLong.getLongitude(longitude)) return false;
    double altitude = 0, errorRadius = 0;
    // Zero is assigned again so that the fallback does not depend on what a failed getter leaves
    // in the variable.
    if (!latLong.getAltitude(altitude)) altitude = 0;
    if (!latLong.getErrorRadius(errorRadius)) errorRadius = 0;
    fix.latitude = latitude;
    fix.longitude = longitude;
    fix.altitude = altitude;
    fix.errorRadius = errorRadius;
    return true;
}

long LocationEvents::onLocationChanged(LocationReportType type, const LocationReport& report) {
    KvGeoLocationFix fix;
    // A report that gives no position is answered with kFalse and never reaches the callback.
    if (!readLocationReport(fix, type, report)) return kFalse;
    if (m_callback) m_callback(kLocationChanged, fix);
    return kOk;
}

long LocationEvents::onStatusChanged(LocationReportType type, int status) {
    if (type != kLatLong) return kOk;
    bool unavailable = false;
    switch (status) {
        case platform::kLocationReportNotSupported:
            kvutPrintf(L"\nNo devices detected.\n");
            unavailable = true;
            break;
        case platform::kLocationReportError:
            kvutPrintf(L"\nReport error.\n");
            break;
        case platform::kLocationReportAccessDenied:
            kvutPrintf(L"\nAccess denied to reports.\n");
            unavailable = true;
            break;
        case platform::kLocationReportInitializing:
            kvutPrintf(L"\nReport is initializing.\n");
            break;
        case platform::kLocationReportRunning:
            kvutPrintf(L"\nRunning.\n");
            break;
        default:
            return kOk;
    }
    // Only a missing device or denied access counts as a loss. An error or an initializing sensor
    // is printed, but listeners hear nothing of it.
    if (unavailable && m_callback) m_callback(kLocationUnavailable, KvGeoLocationFix{});
    return kOk;
}

KvGeoLocationProviderImpSensor::KvGeoLocationProviderImpSensor(KvGeoLocationProviderCallback callback)
    : KvGeoLocationProviderImp(std::move(callback)) {
    m_location = platform::Location::create(postToMainThread);
    if (!m_location) return;
    // The sink copies m_callback, because the constructor's parameter has already been moved into
    // the base class.
    LocationEvents* events = new (std::nothrow) LocationEvents(m_callback);
    if (!events) return;
    m_events.reset(events);
}

KvGeoLocationProviderImpSensor::~KvGeoLocationProviderImpSensor() {
    // Unregistering comes first, while both the sink and the sensor still exist.
    if (m_location) m_location->unregisterForReport(kLatLong);
    m_events.reset();
    m_location.reset();
}

bool KvGeoLocationProviderImpSensor::isSupported() {
    if (!m_location || !m_events) return false;
    LocationReport report;
    // Support is tested by actually fetching a report, without asking for permission; the
    // coordinates in it are not examined.
    return m_location->getReport(kLatLong, report);
}

bool KvGeoLocationProviderImpSensor::requestPermission() {
    return m_location && m_location->requestPermissions(kLatLong, 1, false);
}

bool KvGeoLocationProviderImpSensor::getLocation(KvGeoLocationFix& fix) {
    if (!m_location || !requestPermission()) return false;
    LocationReport report;
    if (!m_location->getReport(kLatLong, report)) return false;
    return readLocationReport(fix, kLatLong, report);
}

bool KvGeoLocationProviderImpSensor::start() {
    // This also fails when the sensor object is null, so m_location can be used below without
    // another check.
    if (!requestPermission()) {
        kvutPrintf(L"Warning: Unable to request permissions.\n");
        return false;
    }
    // A refused registration would leave the display waiting for events that never come.
    return m_location->registerForReport(m_events, kLatLong, 0);
}

void KvGeoLocationProviderImpSensor::stop() {
    // The sink is kept, so a later start can register the same one again.
    if (m_location) m_location->unregisterForReport(kLatLong);
}
