/*
 * Hands out map providers from a cache keyed by database pointer and map type, reached through one
 * process-wide registry held in an atomic pointer. providerFor loads that pointer and calls
 * getProvider, which finds the pair or builds, keys and initializes a provider before storing it.
 * The map owns the providers, so a pointer handed out dies when removeProviders drops its database
 * or destroy deletes the registry.
 */
#include "tiles/providers/map_provider_registry.h"

#include <atomic>

#include "tiles/providers/imagery_map_provider.h"
#include "tiles/core/tile_settings.h"

namespace {
std::atomic<KvGeoMapProviderRegistry*> g_registry{nullptr};
}

void KvGeoMapProviderRegistry::create() {
    if (!g_registry.load()) g_registry.store(new KvGeoMapProviderRegistry);
}

// Null is swapped in before the deletion begins, so get no longer answers the dying registry; a
// second call deletes null, which does nothing.
void KvGeoMapProviderRegistry::destroy() { delete g_registry.exchange(nullptr); }

KvGeoMapProviderRegistry* KvGeoMapProviderRegistry::get() { return g_registry.load(); }

KvGeoMapProviderRegistry::~KvGeoMapProviderRegistry() = default;

KvGeoMapProvider* KvGeoMapProviderRegistry::getProvider(const KvDbDatabase* database, KvGeoMapType mapType) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!database) return nullptr;
    const auto id = std::make_pair(database, mapType);
    auto it = m_providers.find(id);
    if (it != m_providers.end()) return it->second.get();

    auto provider = std::make_unique<KvGeoImageryMapProvider>();
    const std::string key = tiles_settings::mapProviderKey(provider->name());
    if (key.empty()) return nullptr;
    provider->setKey(key);
    // Returning here lets the unique_ptr delete the unfinished provider while the map stays
    // unchanged.
    if (!provider->initialize(mapType)) return nullptr;
    // Taken before the move below empties provider; the object itself keeps its address inside the
    // map.
    KvGeoMapProvider* answer = provider.get();
    m_providers.emplace(id, std::move(provider));
    return answer;
}

KvGeoMapProvider* providerFor(const KvDbDatabase* database, KvGeoMapType mapType) {
    KvGeoMapProviderRegistry* registry = KvGeoMapProviderRegistry::get();
    return registry ? registry->getProvider(database, mapType) : nullptr;
}

void KvGeoMapProviderRegistry::removeProviders(const KvDbDatabase* database) {
    std::lock_guard<std::mutex> guard(m_lock);
    for (auto it = m_providers.begin(); it != m_providers.end();) {
        if (it->first.first == database)
            it = m_providers.erase(it);
        else
            ++it;
    }
}

bool KvGeoMapProviderRegistry::hasProviders(const KvDbDatabase* database) {
    std::lock_guard<std::mutex> guard(m_lock);
    for (const auto& [id, provider] : m_providers)
        if (id.first == database) return true;
    return false;
}
