// The location sensor stand-in: one process-wide sensor whose answers are set by its controls,
// shared by every location object. Events are posted through each object's poster and look
// their registration up again when they run, so an event posted before the registration
// ended is dropped instead of reaching a sink that was let go.

#include "platform/location_sensor.h"

#include <cstdint>
#include <mutex>

namespace platform {

namespace {

// One object's subscription to one report type. Pending events refer to it by id, so erasing the
// entry is enough to cancel them.
struct Registration {
    uint64_t id;
    unsigned owner;
    LocationReportType type;
    std::shared_ptr<LocationEventSink> sink;
    MainThreadPoster post;
};

// The mutex guards every field. It is not recursive, so sinks and posters must be called, and
// sinks destroyed, without it where they may call back into this code.
struct Sensor {
    std::mutex mutex;
    bool installed = true;
    bool permissionGranted = true;
    bool registrationAccepted = true;
    // Holds a single report of whichever type was set last; a request for another type finds
    // nothing.
    std::optional<LocationReport> current;
    int permissionRequests = 0;
    unsigned nextSerial = 1;
    uint64_t nextRegistration = 1;
    std::vector<Registration> registrations;
};

// Never destroyed: location objects may outlive static destruction order.
Sensor& sensor() {
    static Sensor* s = new Sensor;
    return *s;
}

// Hands out a shared pointer, so the sink stays alive through its event even if it is unregistered
// on another thread meanwhile.
std::shared_ptr<LocationEventSink> liveSink(uint64_t id) {
    Sensor& s = sensor();
    std::lock_guard lock(s.mutex);
    for (const Registration& r : s.registrations)
        if (r.id == id) return r.sink;
    return nullptr;
}

// Posts the event to every sink registered for the type; the lock is not held while posting.
void send(LocationReportType type, const std::function<void(LocationEventSink&)>& event) {
    // Ids and posters are copied first, because a poster that runs its task at once would reach
    // liveSink and lock the same mutex again.
    std::vector<std::pair<uint64_t, MainThreadPoster>> targets;
    {
        Sensor& s = sensor();
        std::lock_guard lock(s.mutex);
        for (const Registration& r : s.registrations)
            if (r.type == type) targets.emplace_back(r.id, r.post);
    }
    for (auto& [id, post] : targets) {
        // An object created without a poster can register, but its events are dropped.
        if (!post) continue;
        post([id = id, event] {
            if (std::shared_ptr<LocationEventSink> sink = liveSink(id)) event(*sink);
        });
    }
}

}  // namespace

LocationReport LocationReport::latLongFix(double latitude, double longitude, double altitude, double errorRadius) {
    LocationReport report;
    report.type = LocationReportType::kLatLong;
    report.latLong = LatLongReport{latitude, longitude, altitude, errorRadius};
    return report;
}

std::unique_ptr<Location> Location::create(MainThreadPoster post) {
    {
        Sensor& s = sensor();
        std::lock_guard lock(s.mutex);
        // Checked only at creation; objects that already exist keep working after the sensor is
        // marked as not installed.
        if (!s.installed) return nullptr;
    }
    return std::unique_ptr<Location>(new Location(std::move(post)));
}

Location::Location(MainThreadPoster post) : m_post(std::move(post)) {
    Sensor& s = sensor();
    std::lock_guard lock(s.mutex);
    m_serial = s.nextSerial++;
}

Location::~Location() {
    Sensor& s = sensor();
    // Declared before the lock, so it is destroyed after the unlock; a sink's destructor may then
    // use this code without a deadlock.
    std::vector<Registration> ended;  // sinks are let go outside the lock
    std::lock_guard lock(s.mutex);
    for (auto it = s.registrations.begin(); it != s.registrations.end();) {
        if (it->owner == m_serial) {
            ended.push_back(std::move(*it));
            it = s.registrations.erase(it);
        } else {
            ++it;
        }
    }
}

bool Location::requestPermissions(LocationReportType, int count, bool) {
    // Such a call is not counted as a request. For larger counts the number itself makes no
    // difference.
    if (count < 1) return false;
    Sensor& s = sensor();
    std::lock_guard lock(s.mutex);
    ++s.permissionRequests;
    return s.permissionGranted;
}

bool Location::getReport(LocationReportType type, LocationReport& report) const {
    Sensor& s = sensor();
    std::lock_guard lock(s.mutex);
    // On failure the caller's report is left unchanged.
    if (!s.permissionGranted || !s.current || s.current->type != type) return false;
    report = *s.current;
    return true;
}

// Replacing a sink keeps the registration's id, so an event already posted but not yet run reaches
// the new sink.
bool Location::registerForReport(std::shared_ptr<LocationEventSink> sink, LocationReportType type, unsigned) {
    if (!sink) return false;
    Sensor& s = sensor();
    std::lock_guard lock(s.mutex);
    if (!s.registrationAccepted || !s.permissionGranted) return false;
    for (Registration& r : s.registrations) {
        if (r.owner == m_serial && r.type == type) {
            r.sink = std::move(sink);  // one sink per type and object, as re-registering replaces it
            return true;
        }
    }
    s.registrations.push_back({s.nextRegistration++, m_serial, type, std::move(sink), m_post});
    return true;
}

bool Location::unregisterForReport(LocationReportType type) {
    Sensor& s = sensor();
    // As in the destructor, declared before the lock so that the sink is let go after the unlock.
    std::shared_ptr<LocationEventSink> released;
    std::lock_guard lock(s.mutex);
    for (auto it = s.registrations.begin(); it != s.registrations.end(); ++it) {
        if (it->owner == m_serial && it->type == type) {
            released = std::move(it->sink);
            s.registrations.erase(it);
            return true;
        }
    }
    return false;
}

// Registrations and both counters are kept: live objects stay registered, and no serial or id is
// handed out twice because of a reset.
void resetLocationSensor() {
    Sensor& s = sensor();
    std::lock_guard lock(s.mutex);
    s.installed = true;
    s.permissionGranted = true;
    s.registrationAccepted = true;
    s.current.reset();
    s.permissionRequests = 0;
}

void setLocationSensorInstalled(bool installed) {
    Sensor& s = sensor();
    std::lock_guard lock(s.mutex);
    s.installed = installed;
}

// Withdrawing permission blocks reports and new registrations, but existing registrations still
// receive the events sent.
void setLocationPermissionGranted(bool granted) {
    Sensor& s = sensor();
    std::lock_guard lock(s.mutex);
    s.permissionGranted = granted;
}

void setLocationRegistrationAccepted(bool accepted) {
    Sensor& s = sensor();
    std::lock_guard lock(s.mutex);
    s.registrationAccepted = accepted;
}

void setLocationCurrentReport(std::optional<LocationReport> report) {
    Sensor& s = sensor();
    std::lock_guard lock(s.mutex);
    s.current = std::move(report);
}

void sendLocationReport(const LocationReport& report) {
    // Stored before the event goes out, so a sink that calls getReport from its handler can
    // already find this report.
    setLocationCurrentReport(report);
    send(report.type, [report](LocationEventSink& sink) { sink.onLocationChanged(report.type, report); });
}

// The status is only passed on, not stored; a sink that registers later does not learn of it.
void sendLocationStatus(LocationReportType type, int status) {
    send(type, [type, status](LocationEventSink& sink) { sink.onStatusChanged(type, status); });
}

// Counts registrations over all location objects, so one object with two types adds 2.
int locationRegistrationCount() {
    Sensor& s = sensor();
    std::lock_guard lock(s.mutex);
    return static_cast<int>(s.registrations.size());
}

int locationPermissionRequests() {
    Sensor& s = sensor();
    std::lock_guard lock(s.mutex);
    return s.permissionRequests;
}

}  // namespace platform
