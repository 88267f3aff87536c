#pragma once
// The location service: one per process, from first use until the module unloads. It owns
// the location provider and hands every notification to the registered location callbacks.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "sensing/location_provider.h"

// The callbacks registered with the service take the fix by constant reference.
using KvGeoLocationCallback = std::function<void(KvGeoLocationCallbackType, const KvGeoLocationFix&)>;

class KvGeoLocationService {
public:
    // The process-wide service, created on first use; null only when it cannot be allocated.
    static KvGeoLocationService* instance();
    // The service when it exists; creates nothing.
    static KvGeoLocationService* existing();

    ~KvGeoLocationService();
    KvGeoLocationService(const KvGeoLocationService&) = delete;
    KvGeoLocationService& operator=(const KvGeoLocationService&) = delete;

    // Public to the commands: they ask it for support, a fix, and start it.
    KvGeoLocationProviderImp* provider() const { return m_provider.get(); }
    bool started() const { return m_started; }
    void setStarted(bool started) { m_started = started; }

    // Answers the callback's id; the first id is 1.
    int32_t addCallback(KvGeoLocationCallback callback);
    // Removing an id that is not registered does nothing.
    void removeCallback(int32_t id);
    size_t callbackCount() const { return m_callbacks.size(); }

    // Calls every registered callback once, in the order of their ids.
    void notify(KvGeoLocationCallbackType kind, const KvGeoLocationFix& fix);

private:
    KvGeoLocationService();
    std::unique_ptr<KvGeoLocationProviderImp> m_provider;
    int32_t m_lastId = 0;
    bool m_started = false;
    std::map<int32_t, KvGeoLocationCallback> m_callbacks;
};

// Deletes the location service when it exists; creates nothing.
void destroyLocationService();

// Exported: whether a position can be read now.
extern "C" bool isGeoLocationSupported();
