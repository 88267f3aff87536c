#include "sensing/location_service.h"

#include <new>

#include "util/module/export.h"

namespace {
KvGeoLocationService* g_service = nullptr;
}

KvGeoLocationService* KvGeoLocationService::instance() {
    if (!g_service) g_service = new (std::nothrow) KvGeoLocationService;
    return g_service;
}

KvGeoLocationService* KvGeoLocationService::existing() { return g_service; }

KvGeoLocationService::KvGeoLocationService() {
    KvGeoLocationProviderCallback fanOut = [this](KvGeoLocationCallbackType kind, KvGeoLocationFix fix) {
        notify(kind, fix);
    };
    m_provider.reset(new (std::nothrow) KvGeoLocationProviderImpSensor(fanOut));
    // The do-nothing provider stands in when the sensor provider cannot be allocated, so
    // provider() is null only if both allocations fail.
    if (!m_provider) m_provider.reset(new (std::nothrow) KvGeoLocationProviderImp(fanOut));
}

KvGeoLocationService::~KvGeoLocationService() {
    if (m_started && m_provider) {
        m_provider->stop();
        m_started = false;
    }
    // The provider's callback reaches the callbacks, so it goes first.
    m_provider.reset();
    // Without this, instance() would hand out the deleted service.
    if (g_service == this) g_service = nullptr;
}

int32_t KvGeoLocationService::addCallback(KvGeoLocationCallback callback) {
    // Ids count upwards and are not reused: after 1 and 2, removing 2 still makes the next id 3.
    m_callbacks[++m_lastId] = std::move(callback);
    return m_lastId;
}

void KvGeoLocationService::removeCallback(int32_t id) { m_callbacks.erase(id); }

void KvGeoLocationService::notify(KvGeoLocationCallbackType kind, const KvGeoLocationFix& fix) {
    // A callback may add or remove callbacks; those changes take effect from the next event.
    const std::map<int32_t, KvGeoLocationCallback> callbacks = m_callbacks;
    for (const auto& [id, callback] : callbacks)
        if (callback) callback(kind, fix);
}

void destroyLocationService() { delete KvGeoLocationService::existing(); }

extern "C" MAPPIX_EXPORT bool isGeoLocationSupported() {
    KvGeoLocationService* service = KvGeoLocationService::instance();
    return service && service->provider() && service->provider()->isSupported();
}
