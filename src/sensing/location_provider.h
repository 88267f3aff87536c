#pragma once
// The location provider: reads the computer's position from the location sensor and passes
// every new position and every loss of the sensor to one callback.

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/location_sensor.h"

// One position. Every fix starts as four zeros before it is filled.
struct KvGeoLocationFix {
    double latitude = 0;     // degrees, north positive
    double longitude = 0;    // degrees, east positive
    double altitude = 0;     // metres; 0 when the report has none
    double errorRadius = 0;  // metres; 0 when the report has none
};

enum KvGeoLocationCallbackType : int32_t {
    kLocationChanged = 0,
    kLocationUnavailable = 1,  // no sensor or access denied; the fix is all zeros
};

// The provider's own callback takes the fix by value.
using KvGeoLocationProviderCallback = std::function<void(KvGeoLocationCallbackType, KvGeoLocationFix)>;

// The provider that does nothing; the sensor provider derives from it.
class KvGeoLocationProviderImp {
public:
    explicit KvGeoLocationProviderImp(KvGeoLocationProviderCallback callback) : m_callback(std::move(callback)) {}
    virtual ~KvGeoLocationProviderImp() = default;
    KvGeoLocationProviderImp(const KvGeoLocationProviderImp&) = delete;
    KvGeoLocationProviderImp& operator=(const KvGeoLocationProviderImp&) = delete;

    virtual bool isSupported() { return false; }
    virtual bool getLocation(KvGeoLocationFix&) { return false; }
    virtual bool start() { return false; }
    virtual void stop() {}

protected:
    KvGeoLocationProviderCallback m_callback;
};

// Fills the fix from a latitude/longitude report. True only when both the latitude and the
// longitude were read: a report without coordinates must not become a position at 0 N 0 E.
// Altitude and error radius stay 0 when they cannot be read.
bool readLocationReport(KvGeoLocationFix& fix, platform::LocationReportType type, const platform::LocationReport& report);

// The event sink registered with the sensor; holds its own copy of the provider's callback.
class LocationEvents : public platform::LocationEventSink {
public:
    static constexpr long kOk = 0;
    static constexpr long kFalse = 1;

    explicit LocationEvents(KvGeoLocationProviderCallback callback) : m_callback(std::move(callback)) {}
    long onLocationChanged(platform::LocationReportType type, const platform::LocationReport& report) override;
    long onStatusChanged(platform::LocationReportType type, int status) override;

private:
    KvGeoLocationProviderCallback m_callback;
};

// The provider over the platform's location sensor.
class KvGeoLocationProviderImpSensor : public KvGeoLocationProviderImp {
public:
    explicit KvGeoLocationProviderImpSensor(KvGeoLocationProviderCallback callback);
    ~KvGeoLocationProviderImpSensor() override;

    bool isSupported() override;
    bool getLocation(KvGeoLocationFix& fix) override;
    // Asks for permission and registers for reports; false (after a warning) without the
    // sensor or permission, and false when the sensor refuses the registration.
    bool start() override;
    void stop() override;

private:
    bool requestPermission();
    std::unique_ptr<platform::Location> m_location;  // null when it could not be created
    std::shared_ptr<LocationEvents> m_events;        // null when it could not be created
};
