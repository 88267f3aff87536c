// Location sensing against the platform's sensor stand-in, with events travelling through the
// host's run loop as they do in the running host.

#include <gtest/gtest.h>

#include <vector>

#include "draxel_testing/host_testing.h"
#include "platform/location_sensor.h"
#include "sensing/location_service.h"

using namespace draxel_testing;
using platform::LocationReport;
using platform::LocationReportType;

namespace {

struct Event {
    int id;
    KvGeoLocationCallbackType kind;
    KvGeoLocationFix fix;
};

class SensingTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::resetLocationSensor();
        clearTranscript();
    }
    void TearDown() override {
        // The listeners hold a pointer to this fixture, and the service would outlive it, so it
        // has to go before the fixture's log does.
        destroyLocationService();
        platform::resetLocationSensor();
    }
    // A service with two listeners that log what reaches them.
    KvGeoLocationService* serviceWithListeners() {
        // The service is shared and not owned by the caller; this pointer is dead once
        // destroyLocationService has run.
        KvGeoLocationService* service = KvGeoLocationService::instance();
        // The number is captured by value so that each listener keeps its own, 0 or 1; these are
        // log tags, not the ids the service hands out.
        for (int n = 0; n < 2; ++n)
            ids.push_back(service->addCallback([this, n](KvGeoLocationCallbackType kind, const KvGeoLocationFix& fix) {
                log.push_back({n, kind, fix});
            }));
        return service;
    }
    HostSession host;
    std::vector<int32_t> ids;
    std::vector<Event> log;
};

TEST_F(SensingTest, CallbackIdsStartAtOneAndRemovingAnUnknownIdDoesNothing) {
    KvGeoLocationService* service = serviceWithListeners();
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 2}));
    service->removeCallback(7);
    EXPECT_EQ(service->callbackCount(), 2u);
    service->removeCallback(1);
    // Ids aren't reused: with 1 removed and 2 still in place the next one is 3. An empty callback
    // gets an id as well.
    EXPECT_EQ(service->addCallback(nullptr), 3);
}

TEST_F(SensingTest, FixesReachEveryListenerOnTheMainThreadOnly) {
    KvGeoLocationService* service = serviceWithListeners();
    ASSERT_TRUE(service->provider()->start());
    EXPECT_EQ(platform::locationRegistrationCount(), 1);

    platform::sendLocationReport(LocationReport::latLongFix(-33.8568, 151.2153, 12.5, 30));
    EXPECT_TRUE(log.empty()) << "events wait for the run loop";
    pump();
    // One report makes two log entries, one for each listener, in the order they were added.
    ASSERT_EQ(log.size(), 2u);
    for (int n = 0; n < 2; ++n) {
        EXPECT_EQ(log[n].id, n);
        EXPECT_EQ(log[n].kind, kLocationChanged);
        EXPECT_DOUBLE_EQ(log[n].fix.latitude, -33.8568);
        EXPECT_DOUBLE_EQ(log[n].fix.longitude, 151.2153);
        EXPECT_DOUBLE_EQ(log[n].fix.altitude, 12.5);
        EXPECT_DOUBLE_EQ(log[n].fix.errorRadius, 30);
    }

    // A report without a longitude is no position at all.
    LocationReport partial = LocationReport::latLongFix(10, 20, 0, 0);
    // Latitude is still present here, so this shows that half a position is dropped whole and the
    // log stays at two entries.
    partial.latLong->longitude.reset();
    platform::sendLocationReport(partial);
    pump();
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(SensingTest, StatusLinesAndWhichStatusesMeanUnavailable) {
    struct Case {
        int status;
        const wchar_t* text;
        bool unavailable;
    };
    // Only 0 and 2 reach the listeners as unavailable; 1, 3 and 4 just print a line. 5 has no text
    // and causes neither output nor event.
    const Case cases[] = {
        {0, L"\nNo devices detected.\n", true},   {1, L"\nReport error.\n", false},
        {2, L"\nAccess denied to reports.\n", true}, {3, L"\nReport is initializing.\n", false},
        {4, L"\nRunning.\n", false},              {5, L"", false},
    };
    KvGeoLocationService* service = serviceWithListeners();
    ASSERT_TRUE(service->provider()->start());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // Transcript and log pile up across the loop, so both are emptied before each status is
        // sent.
        clearTranscript();
        log.clear();
        platform::sendLocationStatus(LocationReportType::kLatLong, c.status);
        pump();
        EXPECT_EQ(transcript(), c.text);
        // An unavailable status is told to both listeners, hence two entries, and carries a zero
        // position.
        ASSERT_EQ(log.size(), c.unavailable ? 2u : 0u);
        for (const Event& e : log) {
            EXPECT_EQ(e.kind, kLocationUnavailable);
            EXPECT_EQ(e.fix.latitude, 0);
            EXPECT_EQ(e.fix.longitude, 0);
        }
    }
    // Statuses of another report type are not ours.
    clearTranscript();
    // This sink is called directly, so anything it passed on would be in the log at once, without
    // a pump.
    LocationEvents sink([this](KvGeoLocationCallbackType kind, KvGeoLocationFix fix) { log.push_back({9, kind, fix}); });
    log.clear();
    // A foreign report type is ignored, not treated as a failure: the answer is still kOk.
    EXPECT_EQ(sink.onStatusChanged(LocationReportType::kCivicAddress, 0), LocationEvents::kOk);
    EXPECT_EQ(transcript(), L"");
    EXPECT_TRUE(log.empty());
}

TEST_F(SensingTest, ReadingReports) {
    using platform::LatLongReport;
    struct Case {
        const char* name;
        LocationReport report;
        LocationReportType type;
        bool read;
        KvGeoLocationFix fix;
    };
    // Starts from a complete report and removes what the given function drops, so each case
    // differs from the complete one only there. The lambdas passed in capture nothing, which lets
    // them convert to a function pointer.
    auto without = [](void (*drop)(LatLongReport&)) {
        LocationReport r = LocationReport::latLongFix(1, 2, 3, 4);
        drop(*r.latLong);
        return r;
    };
    LocationReport noView = LocationReport::latLongFix(1, 2, 3, 4);
    noView.latLong.reset();
    // Latitude and longitude are required, while a missing altitude or radius reads as 0. When
    // reading fails the fix must stay as it was: without a longitude, the latitude of 1 must not
    // be left in it.
    const Case cases[] = {
        {"complete", LocationReport::latLongFix(1, 2, 3, 4), LocationReportType::kLatLong, true, {1, 2, 3, 4}},
        {"no altitude or radius", without([](LatLongReport& r) { r.altitude.reset(), r.errorRadius.reset(); }),
         LocationReportType::kLatLong, true, {1, 2, 0, 0}},
        {"no latitude", without([](LatLongReport& r) { r.latitude.reset(); }), LocationReportType::kLatLong, false, {}},
        {"no longitude", without([](LatLongReport& r) { r.longitude.reset(); }), LocationReportType::kLatLong, false, {}},
        {"no lat/long view", noView, LocationReportType::kLatLong, false, {}},
        {"another type", LocationReport::latLongFix(1, 2, 3, 4), LocationReportType::kCivicAddress, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KvGeoLocationFix fix;
        EXPECT_EQ(readLocationReport(fix, c.type, c.report), c.read);
        EXPECT_EQ(fix.latitude, c.fix.latitude);
        EXPECT_EQ(fix.longitude, c.fix.longitude);
        EXPECT_EQ(fix.altitude, c.fix.altitude);
        EXPECT_EQ(fix.errorRadius, c.fix.errorRadius);
    }
    // With no callback to call, the return value alone tells an unreadable report (kFalse) from a
    // readable one (kOk).
    LocationEvents sink(nullptr);
    EXPECT_EQ(sink.onLocationChanged(LocationReportType::kLatLong, noView), LocationEvents::kFalse);
    EXPECT_EQ(sink.onLocationChanged(LocationReportType::kLatLong, cases[0].report), LocationEvents::kOk);
}

TEST_F(SensingTest, SupportAndFixNeedASensorWithAReport) {
    KvGeoLocationService* service = KvGeoLocationService::instance();
    KvGeoLocationFix fix;
    // An installed sensor isn't enough; support also depends on a current report being available.
    EXPECT_FALSE(isGeoLocationSupported()) << "no report yet";
    EXPECT_FALSE(service->provider()->getLocation(fix));

    platform::setLocationCurrentReport(LocationReport::latLongFix(48.8584, 2.2945, 35, 5));
    EXPECT_TRUE(isGeoLocationSupported());
    ASSERT_TRUE(service->provider()->getLocation(fix));
    EXPECT_DOUBLE_EQ(fix.latitude, 48.8584);
    EXPECT_DOUBLE_EQ(fix.longitude, 2.2945);

    // Without a sensor installed the provider has no location object at all.
    destroyLocationService();
    platform::setLocationSensorInstalled(false);
    // The old pointer went with the destroyed service, so it is fetched again, and the new service
    // is built with the sensor absent.
    service = KvGeoLocationService::instance();
    EXPECT_FALSE(isGeoLocationSupported());
    EXPECT_FALSE(service->provider()->getLocation(fix));
    clearTranscript();
    EXPECT_FALSE(service->provider()->start());
    EXPECT_EQ(transcript(), L"Warning: Unable to request permissions.\n");

    // A provider built on a null location object has to answer false to all three calls without
    // touching it.
    KvGeoLocationProviderImp nothing(nullptr);
    EXPECT_FALSE(nothing.isSupported());
    EXPECT_FALSE(nothing.getLocation(fix));
    EXPECT_FALSE(nothing.start());
}

TEST_F(SensingTest, RefusedPermission) {
    // A report is available, so the refused permission is the only reason for getLocation to fail.
    platform::setLocationCurrentReport(LocationReport::latLongFix(1, 2, 0, 0));
    platform::setLocationPermissionGranted(false);
    KvGeoLocationService* service = serviceWithListeners();
    KvGeoLocationFix fix;
    EXPECT_FALSE(service->provider()->getLocation(fix));
    EXPECT_FALSE(service->provider()->start());
    EXPECT_EQ(transcript(), L"Warning: Unable to request permissions.\n");
    // A refused permission ends the start before anything is registered with the sensor.
    EXPECT_EQ(platform::locationRegistrationCount(), 0);
    EXPECT_EQ(fix.latitude, 0);
}

TEST_F(SensingTest, RefusedRegistrationLeavesTheProviderNotStarted) {
    platform::setLocationRegistrationAccepted(false);
    KvGeoLocationService* service = serviceWithListeners();
    EXPECT_FALSE(service->provider()->start());
    EXPECT_EQ(platform::locationRegistrationCount(), 0);
    // A later attempt succeeds once the sensor accepts.
    platform::setLocationRegistrationAccepted(true);
    // The refused attempt must not leave the provider believing it is started, or this call would
    // register nothing.
    EXPECT_TRUE(service->provider()->start());
    EXPECT_EQ(platform::locationRegistrationCount(), 1);
}

TEST_F(SensingTest, DestroyingTheServiceStopsAndDropsPendingEvents) {
    KvGeoLocationService* service = serviceWithListeners();
    ASSERT_TRUE(service->provider()->start());
    // Starting the provider directly is paired here with marking the service as started, the state
    // in which destruction has to undo the registration.
    service->setStarted(true);
    // Left unpumped on purpose, so the event is still queued when the service is destroyed.
    platform::sendLocationReport(LocationReport::latLongFix(1, 2, 0, 0));
    destroyLocationService();
    // existing() only looks, whereas instance() would create a new service and hide the result.
    EXPECT_EQ(KvGeoLocationService::existing(), nullptr);
    EXPECT_EQ(platform::locationRegistrationCount(), 0);
    pump();  // the event posted before must not reach the deleted service
    EXPECT_TRUE(log.empty());
}

}  // namespace
